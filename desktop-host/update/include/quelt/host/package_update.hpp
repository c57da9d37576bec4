#pragma once

// The package update commands' work. Both block (on a worker of the shell's runtime), build an
// HTTP client of their own with a total time limit over the process's trust roots, and fail
// with a plain text: the HTTP client's, the file system's ("<message> (os error <n>)"), or
// their own. Manifest and package come over https only (secure_update_url.hpp), the final
// URL after redirects included.

#include <quelt/base/result.hpp>
#include <quelt/host/app_folders.hpp>
#include <quelt/host/update_records.hpp>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quelt::host {

// GET the manifest at `manifest_url`; an offer when both versions parse and the manifest's is
// greater than `running_version`, none otherwise. A status of 400-599 fails with the client's
// status text, a body that is no manifest with "error decoding response body".
core::Result<std::optional<UpdateInfo>, std::string> check_update(
    std::string_view running_version, const std::string& manifest_url,
    std::chrono::milliseconds limit = std::chrono::seconds(10));

// Streams the package at `url` into a file of its own beside "update.apk" of the local data
// folder (update_file.hpp), hashing each piece as it is written, and puts it in the place of
// "update.apk" when its digest matches `sha256` (compared without regard to ASCII case); gives
// that file's path. Events, in order: Started (before the folder and the file are made), one
// Progress per piece, Finished at the body's end. A mismatch fails with "контрольная сумма
// загруженного файла не совпадает"; it and a failure while receiving or writing remove what was
// written and leave "update.apk" as it was. Callers run one download at a time.
core::Result<std::string, std::string> download_update(const std::string& url, std::string_view sha256,
                                                       const core::Result<AppFolders, std::string>& folders,
                                                       const std::function<void(const DownloadEvent&)>& on_event,
                                                       std::chrono::milliseconds limit = std::chrono::seconds(600));

}  // namespace quelt::host
