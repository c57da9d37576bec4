#pragma once

// Fetching update files (package manifests, packages, releases of the program): a GET whose
// reply counts only from an allowed URL (secure_update_url.hpp; the final URL after redirects
// too) with a status below 400, and its body streamed into a file beside its target piece by
// piece. Tasks run on the scheduler given, their file work on the file worker.

#include <quelt/async/scheduler.hpp>
#include <quelt/async/task.hpp>
#include <quelt/base/result.hpp>
#include <quelt/host/update_records.hpp>
#include <quelt/http/http_client.hpp>
#include <quelt/host/worker_file.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quelt::host {

// What an update manifest's body may hold: it names a release or a package, no more.
inline constexpr std::uint64_t max_update_manifest = 256 * 1024;

// Fails with the refusal of an insecure URL or the HTTP client's text; a body longer than
// `body_limit` fails as the client's body error when it is read.
core::Task<core::Result<core::HttpResponse, std::string>> get_update_file(core::HttpClient client, std::string url,
                                                                          std::optional<std::uint64_t> body_limit,
                                                                          core::Scheduler& scheduler);

// The reply's Content-Length, when it declares a valid one.
std::optional<std::uint64_t> declared_length(const core::HttpResponse& response);

// For each piece of the body, in order: `on_piece`, the write (on the file worker), a Progress
// event; a Finished event at the body's end; then the file, to be committed. A failure to
// receive or write ends it and drops the file.
core::Task<core::Result<WorkerFile, std::string>> stream_into(core::HttpResponse response, WorkerFile file,
                                                              std::function<void(std::string_view)> on_piece,
                                                              std::function<void(const DownloadEvent&)> on_event);

}  // namespace quelt::host
