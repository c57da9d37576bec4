/*
 * Requests an update file and streams its body to disk. get_update_file checks the URL before
 * sending and again on the response, and the caller then reads the body. stream_into pulls that
 * body chunk by chunk and passes each one to the observer, then the file, then the progress event.
 */
#include <quelt/host/secure_update_url.hpp>
#include <quelt/host/update_file.hpp>

#include <charconv>
#include <utility>

namespace quelt::host {

using core::HttpError;
using core::HttpResponse;
using core::unexpected;

core::Task<core::Result<HttpResponse, std::string>> get_update_file(core::HttpClient client, std::string url,
                                                                    std::optional<std::uint64_t> body_limit,
                                                                    core::Scheduler& scheduler) {
  core::Result<void, std::string> secure = check_secure_update_url(url);
  if (!secure) co_return unexpected(std::move(secure).error());
  core::HttpRequest request("GET", url);
  // The limit travels with the request, so it also governs the chunks read after this function has
  // returned.
  if (body_limit) request.body_limit(*body_limit);
  core::Result<HttpResponse, HttpError> sent = co_await client.send(std::move(request), scheduler);
  if (!sent) co_return unexpected(sent.error().text());
  core::Result<void, HttpError> status = sent->error_for_status();
  if (!status) co_return unexpected(status.error().text());
  // A redirect may have left https; nothing of such a reply is used.
  secure = check_secure_update_url(sent->url());
  if (!secure) co_return unexpected(std::move(secure).error());
  co_return std::move(*sent);
}

std::optional<std::uint64_t> declared_length(const HttpResponse& response) {
  for (const core::HttpHeader& header : response.headers()) {
    // Only the lowercase spelling matches, so this relies on the response holding its header names
    // in lowercase.
    if (header.name != "content-length") continue;
    std::uint64_t length = 0;
    const char* end = header.value.data() + header.value.size();
    auto [last, error] = std::from_chars(header.value.data(), end, length);
    // The whole value must be a number that fits 64 bits: "12 " or an empty value counts as no
    // declared length.
    if (error == std::errc() && last == end) return length;
    return std::nullopt;
  }
  return std::nullopt;
}

core::Task<core::Result<WorkerFile, std::string>> stream_into(HttpResponse response, WorkerFile file,
                                                              std::function<void(std::string_view)> on_piece,
                                                              std::function<void(const DownloadEvent&)> on_event) {
  for (;;) {
    core::Result<std::optional<std::string>, HttpError> chunk = co_await response.chunk();
    if (!chunk) co_return unexpected(chunk.error().text());
    // An empty optional marks the end of the body; a broken body has already returned as an error
    // above.
    if (!*chunk) break;
    std::string& bytes = **chunk;
    // The observer and the size both need the bytes before write_all takes them by move.
    on_piece(bytes);
    const std::size_t size = bytes.size();
    core::Result<void, core::FileError> written = co_await file.write_all(std::move(bytes));
    if (!written) co_return unexpected(written.error().text());
    // Sent only after the write succeeded, so the sizes add up to what was written.
    on_event(DownloadProgress{size});
  }
  on_event(DownloadFinished{});
  // The file goes back uncommitted; the caller decides whether to keep it.
  co_return std::move(file);
}

}  // namespace quelt::host
