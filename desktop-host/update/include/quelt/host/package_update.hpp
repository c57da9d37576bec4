#pragma once

// The package update commands' work. Both are tasks on the scheduler they are given, which hold
// no thread while they wait for the server; each builds an HTTP client of its own with a total
// time limit over the process's trust roots when it starts, and they fail
// with a plain text: the HTTP client's, the file system's ("<message> (os error <n>)"), or
// their own. Manifest and package come over https only (secure_update_url.hpp), the final
// URL after redirects included.

#include <quelt/async/scheduler.hpp>
#include <quelt/async/task.hpp>
#include <quelt/base/result.hpp>
#include <quelt/host/app_folders.hpp>
#include <quelt/host/update_records.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quelt::host {

// GET the manifest at `manifest_url`; an offer when both versions parse and the manifest's is
// greater than `running_version`, none otherwise. A status of 400-599 fails with the client's
// status text, a body that is no manifest with "error decoding response body".
core::Task<core::Result<std::optional<UpdateInfo>, std::string>> check_update(
    std::string running_version, std::string manifest_url, core::Scheduler& scheduler,
    std::chrono::milliseconds limit = std::chrono::seconds(10));

// Streams the package at `url` into a file of its own beside "update.apk" of the local data
// folder (update_file.hpp), hashing each piece as it is written, and puts it in the place of
// "update.apk" when its digest matches `sha256` (compared without regard to ASCII case); gives
// that file's path. `size` is the manifest's: a body past it, by its Content-Length or as it
// arrives, fails as the client's body error. Events, in order: Started (before the folder and
// the file are made), one Progress per piece, Finished at the body's end. A mismatch fails with
// "контрольная сумма загруженного файла не совпадает"; it and a failure while receiving or
// writing remove what was written and leave "update.apk" as it was. Callers run one download at
// a time. `on_event` is called on the scheduler's thread.
core::Task<core::Result<std::string, std::string>> download_update(
    std::string url, std::string sha256, std::uint64_t size, core::Result<AppFolders, std::string> folders,
    std::function<void(const DownloadEvent&)> on_event, core::Scheduler& scheduler,
    std::chrono::milliseconds limit = std::chrono::seconds(600));

}  // namespace quelt::host
