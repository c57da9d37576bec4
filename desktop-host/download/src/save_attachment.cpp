#include <quelt/base/ascii.hpp>
#include <quelt/base/percent_decode.hpp>
#include <quelt/host/save_attachment.hpp>
#include <quelt/host/worker_file.hpp>
#include <quelt/process/lossy_text.hpp>
#include <quelt/process/private_files.hpp>

#include <sys/stat.h>

#include <system_error>

namespace quelt::host {

namespace {
namespace fs = std::filesystem;
using Outcome = core::Result<void, std::string>;

// "file:///a/b%20c" or "file://localhost/a/b%20c" as the path it names; none for other URIs.
std::optional<fs::path> file_uri_path(std::string_view uri) {
  constexpr std::string_view scheme = "file://";
  if (!core::ascii_case_blind_starts_with(uri, scheme)) return std::nullopt;
  uri.remove_prefix(scheme.size());
  if (uri.starts_with("localhost/")) uri.remove_prefix(std::string_view("localhost").size());
  if (!uri.starts_with('/')) return std::nullopt;
  uri = uri.substr(0, uri.find_first_of("?#"));
  return fs::path(core::percent_decode(uri));
}

// A file saved where the user chose is the user's, with the session's usual mode rather than
// the program's private one (which it keeps while the session's umask is not known).
mode_t users_file_mode() {
  return static_cast<mode_t>(0666 & ~core::session_umask().value_or(S_IRWXG | S_IRWXO));
}

// The body, piece by piece as it arrives, into the file.
core::Task<Outcome> stream_body(core::HttpResponse response, WorkerFile file) {
  for (;;) {
    auto piece = co_await response.chunk();
    if (!piece) co_return core::unexpected(piece.error().text());
    if (!*piece) break;
    auto written = co_await file.write_all(std::move(**piece));
    if (!written) co_return core::unexpected(written.error().text());
  }
  auto committed = co_await file.commit();
  if (!committed) co_return core::unexpected(committed.error().text());
  co_return Outcome{};
}

core::Task<Outcome> download(core::HttpClient client, std::string url, fs::path target, mode_t mode,
                             core::Scheduler& scheduler) {
  auto sent = co_await client.send(core::HttpRequest("GET", std::move(url)), scheduler);
  if (!sent) co_return core::unexpected(sent.error().text());
  core::HttpResponse response = std::move(*sent);
  if (auto status = response.error_for_status(); !status) co_return core::unexpected(status.error().text());

  auto file = co_await WorkerFile::create(target, mode, scheduler);
  if (!file) co_return core::unexpected(file.error().text());
  Outcome streamed = co_await stream_body(std::move(response), std::move(*file));
  co_await file_work_done(scheduler);  // the file is gone, and so is what it left
  co_return streamed;
}
}  // namespace

core::Result<std::string, std::string> attachment_url(const ServerUrl& state, std::string_view path) {
  if (!path.starts_with('/')) return core::unexpected("path must start with '/': " + std::string(path));
  return current_server_url(state) + std::string(path);
}

std::string safe_file_name(std::string_view suggested_name) {
  const std::size_t separator = suggested_name.find_last_of("/\\");
  std::string_view last = separator == std::string_view::npos ? suggested_name : suggested_name.substr(separator + 1);
  // Up to a NUL, as the system would read the name.
  last = last.substr(0, last.find('\0'));
  // Without the marks that would reorder how the rest displays ("x\u202Efdp.exe" looking like a PDF).
  std::string name = core::shown_name(last);
  if (name.empty() || name == "." || name == "..") return "download";
  return name;
}

core::Task<core::Result<DownloadResult, std::string>> save_attachment(core::HttpClient client, std::string url,
                                                                      std::optional<SaveTarget> picked,
                                                                      core::Result<AppFolders, std::string> folders,
                                                                      std::string suggested_name,
                                                                      core::Scheduler& scheduler) {
  using Saved = core::Result<DownloadResult, std::string>;
  if (!picked) co_return DownloadResult{false, std::nullopt, std::nullopt};
  fs::path target;
  std::optional<std::string> target_uri;
  // A staged file stays in the program's own folder, as private as the rest.
  mode_t mode = S_IRUSR | S_IWUSR;
  if (auto* path = std::get_if<fs::path>(&*picked)) {
    target = *path;
    mode = users_file_mode();
  } else if (auto file = file_uri_path(std::get<SaveUri>(*picked).text)) {
    target = *file;
    mode = users_file_mode();
  } else {
    if (!folders) co_return Saved(core::unexpected(folders.error()));
    const fs::path staging = folders->local_data_dir / "downloads";
    const std::error_code error = co_await create_folders_on_worker(staging, scheduler);
    if (error) co_return Saved(core::unexpected(core::os_error_text(error.value())));
    target = staging / safe_file_name(suggested_name);
    target_uri = std::get<SaveUri>(*picked).text;
  }

  Outcome saved = co_await download(std::move(client), std::move(url), target, mode, scheduler);
  if (!saved) co_return Saved(core::unexpected(std::move(saved).error()));
  if (!target_uri) co_return DownloadResult{true, std::nullopt, std::nullopt};
  co_return DownloadResult{false, core::lossy_utf8(target.native()), std::move(target_uri)};
}

}  // namespace quelt::host
