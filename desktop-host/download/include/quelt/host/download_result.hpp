#pragma once

#include <optional>
#include <string>

namespace quelt::host {

// The reply of the attachment download: saved in place, or staged for the front end to copy to
// `target_uri`.
struct DownloadResult {
  bool saved = false;
  std::optional<std::string> staged_path;
  std::optional<std::string> target_uri;

  bool operator==(const DownloadResult&) const = default;
};

// The reply's JSON object, with all three keys.
std::string download_result_to_json(const DownloadResult& result);

}  // namespace quelt::host
