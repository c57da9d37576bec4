/*
 * Checks a manifest for a newer package, and downloads a package into the local data folder. Both
 * public calls build an HTTP client with a total time limit, then hand it to a helper coroutine
 * that does the work. The download feeds each piece to a SHA-256 context on its way to the file,
 * and commits the file only when the digest equals the expected one. A failure returns as message
 * text from the step that met it, so the later steps don't run.
 */
#include <quelt/host/android_manifest.hpp>
#include <quelt/host/hex_digest.hpp>
#include <quelt/host/package_update.hpp>
#include <quelt/host/package_version.hpp>
#include <quelt/host/update_file.hpp>
#include <quelt/http/http_client.hpp>
#include <quelt/process/lossy_text.hpp>

#include <openssl/evp.h>

#include <filesystem>
#include <memory>
#include <system_error>

namespace quelt::host {

namespace {
using core::HttpClient;
using core::HttpError;
using core::HttpResponse;
using core::Scheduler;
using core::unexpected;

// The name is fixed, so a successful download replaces the package of the one before.
constexpr std::string_view package_name = "update.apk";
constexpr std::string_view mismatch = "контрольная сумма загруженного файла не совпадает";

core::Task<core::Result<std::optional<UpdateInfo>, std::string>> fetch_offer(HttpClient client,
                                                                             std::string running_version,
                                                                             std::string url, Scheduler& scheduler) {
  core::Result<HttpResponse, std::string> response =
      co_await get_update_file(std::move(client), std::move(url), max_update_manifest, scheduler);
  if (!response) co_return unexpected(std::move(response).error());
  core::Result<std::string, HttpError> body = co_await response->bytes();
  if (!body) co_return unexpected(body.error().text());
  core::Result<AndroidManifest, core::JsonError> manifest = parse_android_manifest(*body);
  // The page gets the client's general decoding message; the parser's own detail is dropped here.
  if (!manifest) co_return unexpected(HttpError(HttpError::Decode).text());
  const std::optional<VersionTriple> running = parse_version(running_version);
  const std::optional<VersionTriple> offered = parse_version(manifest->version_name);
  // A version that doesn't parse, on either side, means no offer rather than an error: running
  // 0.2.0 against "0.3" answers empty, just as an equal or older triple does.
  if (!running || !offered || *offered <= *running) co_return std::optional<UpdateInfo>();
  co_return std::optional<UpdateInfo>(UpdateInfo{std::move(manifest->version_name), std::move(manifest->url),
                                                 std::move(manifest->sha256), manifest->size});
}

// Lets unique_ptr free the context on each way out of the coroutine, the early returns included.
struct DigestDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

core::Task<core::Result<std::string, std::string>> fetch_package(HttpClient client, std::string url, std::string sha256,
                                                                 std::uint64_t size,
                                                                 core::Result<AppFolders, std::string> folders,
                                                                 std::function<void(const DownloadEvent&)> on_event,
                                                                 Scheduler& scheduler) {
  // The package goes to a file piece by piece, within the download's time limit and the size
  // its manifest stated.
  core::Result<HttpResponse, std::string> response =
      co_await get_update_file(std::move(client), std::move(url), size, scheduler);
  if (!response) co_return unexpected(std::move(response).error());
  // Sent once the response is accepted and before the folders are looked at, so the page sees
  // Started even when the folder step fails next.
  on_event(DownloadStarted{declared_length(*response)});

  // The folders come in as a Result, so that their failure surfaces only after the request has
  // succeeded.
  if (!folders) co_return unexpected(std::move(folders).error());
  const std::error_code made = co_await create_folders_on_worker(folders->local_data_dir, scheduler);
  if (made) co_return unexpected(core::os_error_text(made.value()));
  const std::filesystem::path path = folders->local_data_dir / package_name;
  // Readable by its owner alone.
  core::Result<WorkerFile, core::FileError> file = co_await WorkerFile::create(path, 0600, scheduler);
  if (!file) co_return unexpected(file.error().text());

  std::unique_ptr<EVP_MD_CTX, DigestDeleter> digest(EVP_MD_CTX_new());
  if (!digest || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1) {
    co_return unexpected(std::string("SHA-256 is not available"));
  }
  // The lambda below keeps this bare pointer; `digest` stays in this coroutine's frame until
  // stream_into has ended, so the pointer remains valid.
  EVP_MD_CTX* context = digest.get();
  core::Result<WorkerFile, std::string> streamed = co_await stream_into(
      std::move(*response), std::move(*file),
      [context](std::string_view piece) { EVP_DigestUpdate(context, piece.data(), piece.size()); }, on_event);
  // On success stream_into has already sent Finished, so a digest mismatch reaches the page as the
  // call's error after that event.
  if (!streamed) co_return unexpected(std::move(streamed).error());

  // The buffer fits the largest digest OpenSSL makes; `length` tells how much of it was filled, 32
  // bytes for SHA-256, which become 64 hex characters.
  unsigned char value[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(digest.get(), value, &length);
  std::string computed;
  hex_digest(std::span<const unsigned char>(value, length), computed);
  // The package takes the place of the previous one only once its digest matched.
  if (!same_hex_digest(computed, sha256)) co_return unexpected(std::string(mismatch));
  // A return that skips this commit drops the WorkerFile instead: what was written goes, and the
  // earlier package stays.
  core::Result<void, core::FileError> committed = co_await streamed->commit();
  if (!committed) co_return unexpected(committed.error().text());
  co_return core::lossy_utf8(path.string());
}
}  // namespace

core::Task<core::Result<std::optional<UpdateInfo>, std::string>> check_update(std::string running_version,
                                                                              std::string manifest_url,
                                                                              Scheduler& scheduler,
                                                                              std::chrono::milliseconds limit) {
  core::Result<HttpClient, std::string> client = core::client_builder().total_timeout(limit).build();
  if (!client) co_return unexpected(std::move(client).error());
  core::Result<std::optional<UpdateInfo>, std::string> offer =
      co_await fetch_offer(std::move(*client), std::move(running_version), std::move(manifest_url), scheduler);
  co_return offer;
}

core::Task<core::Result<std::string, std::string>> download_update(
    std::string url, std::string sha256, std::uint64_t size, core::Result<AppFolders, std::string> folders,
    std::function<void(const DownloadEvent&)> on_event, Scheduler& scheduler, std::chrono::milliseconds limit) {
  core::Result<HttpClient, std::string> client = core::client_builder().total_timeout(limit).build();
  if (!client) co_return unexpected(std::move(client).error());
  // The result is held in a local instead of being returned at once, so that the wait for file
  // work comes between the end of fetch_package and the answer, on failure as well as on success.
  core::Result<std::string, std::string> saved = co_await fetch_package(
      std::move(*client), std::move(url), std::move(sha256), size, std::move(folders), std::move(on_event), scheduler);
  co_await file_work_done(scheduler);  // the file is gone, and so is what it left
  co_return saved;
}

}  // namespace quelt::host
