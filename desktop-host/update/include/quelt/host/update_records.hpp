#pragma once

// The package update's records as the page receives them: the offer that check_update answers
// and the progress events of download_update ("android://update-download").

#include <cstdint>
#include <string>

#include <webview_shell/updater.hpp>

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

// A download's progress events are the shell updater's, written by webview_shell's
// download_event_json.
using webview_shell::DownloadEvent;
using webview_shell::DownloadFinished;
using webview_shell::DownloadProgress;
using webview_shell::DownloadStarted;

}  // namespace quelt::host
