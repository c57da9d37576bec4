#pragma once

// Saving an attachment where the user chose: the command checks the path and reads the server
// URL before the dialog opens, then downloads the file to the dialog's answer.
//
// A file path (or a "file:" URI) is written in place. Any other URI cannot be written here:
// the file is staged as "<local data>/downloads/<safe file name>" and
// the page copies it to the URI itself. The body is streamed to a temporary file beside the
// target, which replaces the target only once the whole body is in; after any failure the
// temporary file is removed and the target is as it was.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <quelt/async/scheduler.hpp>
#include <quelt/async/task.hpp>
#include <quelt/base/result.hpp>
#include <quelt/host/app_folders.hpp>
#include <quelt/host/download_result.hpp>
#include <quelt/host/server_url.hpp>
#include <quelt/http/http_client.hpp>

namespace quelt::host {

// What the save dialog gave: a file path or a URI; none when the user cancelled.
struct SaveUri {
  std::string text;
};
using SaveTarget = std::variant<std::filesystem::path, SaveUri>;

// The download's URL, the server URL text followed by the path; "path must start with '/':
// <path>" for a path that does not.
core::Result<std::string, std::string> attachment_url(const ServerUrl& state, std::string_view path);

// A name the page suggests as one file name of its own: the last component (after any "/" or
// "\\", up to a NUL), without control characters, invisible format characters, line and
// paragraph separators and bidirectional marks, as valid UTF-8;
// "download" when that leaves nothing, "." or "..".
std::string safe_file_name(std::string_view suggested_name);

// Downloads `url` to the target, as a task on `scheduler` that holds no thread while it waits
// for the server or the disk: its file work runs on the file worker (file_worker.hpp). Cancelled: nothing is requested. A status of 400-599 fails with the HTTP
// client's status text and creates nothing; other failures give the client's or the system's
// text.
core::Task<core::Result<DownloadResult, std::string>> save_attachment(core::HttpClient client, std::string url,
                                                                      std::optional<SaveTarget> picked,
                                                                      core::Result<AppFolders, std::string> folders,
                                                                      std::string suggested_name,
                                                                      core::Scheduler& scheduler);

}  // namespace quelt::host
