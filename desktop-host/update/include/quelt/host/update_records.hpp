#pragma once

// The package update's records as the page receives them: the offer that check_update answers
// and the progress events of download_update ("android://update-download").

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace quelt::host {

struct UpdateInfo {
  std::string version;  // the manifest's "versionName" as received
  std::string url;
  std::string sha256;
  std::uint64_t size = 0;

  bool operator==(const UpdateInfo&) const = default;
};

// {"version","url","sha256","size"}, in this order.
std::string update_info_to_json(const UpdateInfo& info);

struct DownloadStarted {
  std::optional<std::uint64_t> content_length;  // none when the reply declares no length
};
struct DownloadProgress {
  std::uint64_t chunk_length = 0;
};
struct DownloadFinished {};
using DownloadEvent = std::variant<DownloadStarted, DownloadProgress, DownloadFinished>;

// {"event":"Started","data":{"contentLength":N or null}}, {"event":"Progress","data":
// {"chunkLength":N}}, {"event":"Finished"}.
std::string download_event_to_json(const DownloadEvent& event);

}  // namespace quelt::host
