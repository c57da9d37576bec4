#pragma once

// The application's self-update, as the updater plugin drives it, and its progress events.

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

// {"event":"Started","data":{"contentLength":N or null}}, {"event":"Progress","data":
// {"chunkLength":N}}, {"event":"Finished"}: compact, members in this order.
std::string download_event_json(const DownloadEvent& event);

class Updater {
 public:
  virtual ~Updater() = default;
  // Neither waits: each starts its work, which holds no thread while it waits on the network,
  // and calls `done` once, on any thread (at once when it cannot start). check gives nothing
  // when no newer release exists; download_and_install downloads the release that the last
  // check found, verifies it and installs it, reporting its progress through `on_event`
  // before `done`.
  virtual void check(std::function<void(Result<std::optional<UpdateInfo>>)> done) = 0;
  virtual void download_and_install(std::function<void(const DownloadEvent&)> on_event,
                                    std::function<void(Result<void>)> done) = 0;
};

}  // namespace webview_shell
