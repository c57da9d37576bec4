#pragma once

// The application's self-update, as the updater plugin drives it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include <webview_shell/result.hpp>

namespace webview_shell {

struct UpdateInfo {
  std::string version;
  std::string current_version;
};

struct DownloadStarted {
  std::optional<std::uint64_t> content_length;
};
struct DownloadProgress {
  std::uint64_t chunk_length = 0;
};
struct DownloadFinished {};
using DownloadEvent = std::variant<DownloadStarted, DownloadProgress, DownloadFinished>;

class Updater {
 public:
  virtual ~Updater() = default;
  // Both run on the task runtime and may block. check gives nothing when no newer release
  // exists; download_and_install downloads the release that the last check found, verifies
  // it and installs it, reporting its progress.
  virtual Result<std::optional<UpdateInfo>> check() = 0;
  virtual Result<void> download_and_install(const std::function<void(const DownloadEvent&)>& on_event) = 0;
};

}  // namespace webview_shell
