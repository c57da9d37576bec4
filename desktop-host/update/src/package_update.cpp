#include <quelt/host/android_manifest.hpp>
#include <quelt/host/hex_digest.hpp>
#include <quelt/host/package_update.hpp>
#include <quelt/host/package_version.hpp>
#include <quelt/host/secure_update_url.hpp>
#include <quelt/http/http_client.hpp>
#include <quelt/process/lossy_text.hpp>

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <memory>
#include <system_error>

#include "run_here.hpp"

namespace quelt::host {

namespace {
using core::HttpClient;
using core::HttpError;
using core::HttpResponse;
using core::Scheduler;
using core::unexpected;

constexpr std::string_view package_name = "update.apk";
constexpr std::string_view mismatch = "контрольная сумма загруженного файла не совпадает";

// The response once its head came with a status below 400 from an allowed URL.
core::Task<core::Result<HttpResponse, std::string>> get(HttpClient client, std::string url, Scheduler& scheduler) {
  core::Result<void, std::string> secure = check_secure_update_url(url);
  if (!secure) co_return unexpected(std::move(secure).error());
  core::Result<HttpResponse, HttpError> sent = co_await client.send(core::HttpRequest("GET", url), scheduler);
  if (!sent) co_return unexpected(sent.error().text());
  core::Result<void, HttpError> status = sent->error_for_status();
  if (!status) co_return unexpected(status.error().text());
  // A redirect may have left https; nothing of such a reply is used.
  secure = check_secure_update_url(sent->url());
  if (!secure) co_return unexpected(std::move(secure).error());
  co_return std::move(*sent);
}

core::Task<core::Result<std::optional<UpdateInfo>, std::string>> fetch_offer(HttpClient client,
                                                                             std::string running_version,
                                                                             std::string url, Scheduler& scheduler) {
  core::Result<HttpResponse, std::string> response = co_await get(std::move(client), std::move(url), scheduler);
  if (!response) co_return unexpected(std::move(response).error());
  core::Result<std::string, HttpError> body = co_await response->bytes();
  if (!body) co_return unexpected(body.error().text());
  core::Result<AndroidManifest, core::JsonError> manifest = parse_android_manifest(*body);
  if (!manifest) co_return unexpected(HttpError(HttpError::Decode).text());
  const std::optional<VersionTriple> running = parse_version(running_version);
  const std::optional<VersionTriple> offered = parse_version(manifest->version_name);
  if (!running || !offered || *offered <= *running) co_return std::optional<UpdateInfo>();
  co_return std::optional<UpdateInfo>(UpdateInfo{std::move(manifest->version_name), std::move(manifest->url),
                                                 std::move(manifest->sha256), manifest->size});
}

std::optional<std::uint64_t> declared_length(const HttpResponse& response) {
  for (const core::HttpHeader& header : response.headers()) {
    if (header.name != "content-length") continue;
    std::uint64_t length = 0;
    const char* end = header.value.data() + header.value.size();
    auto [last, error] = std::from_chars(header.value.data(), end, length);
    if (error == std::errc() && last == end) return length;
    return std::nullopt;
  }
  return std::nullopt;
}

class PackageFile {
 public:
  static core::Result<PackageFile, std::string> create(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return unexpected(core::os_error_text(errno));
    return PackageFile(fd);
  }
  PackageFile(PackageFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  PackageFile& operator=(PackageFile&&) = delete;
  ~PackageFile() {
    if (fd_ >= 0) ::close(fd_);
  }

  core::Result<void, std::string> write_all(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
      if (written < 0 && errno == EINTR) continue;
      if (written < 0) return unexpected(core::os_error_text(errno));
      if (written == 0) return unexpected(std::string("failed to write whole buffer"));
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
  }

 private:
  explicit PackageFile(int fd) : fd_(fd) {}
  int fd_;
};

struct DigestDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

bool same_digest(std::string_view computed, std::string_view expected) {
  if (computed.size() != expected.size()) return false;
  for (std::size_t i = 0; i < computed.size(); ++i) {
    const char e = expected[i] >= 'A' && expected[i] <= 'Z' ? static_cast<char>(expected[i] - 'A' + 'a') : expected[i];
    if (computed[i] != e) return false;
  }
  return true;
}

core::Task<core::Result<std::string, std::string>> fetch_package(HttpClient client, std::string url, std::string sha256,
                                                                 core::Result<AppFolders, std::string> folders,
                                                                 std::function<void(const DownloadEvent&)> on_event,
                                                                 Scheduler& scheduler) {
  core::Result<HttpResponse, std::string> response = co_await get(std::move(client), std::move(url), scheduler);
  if (!response) co_return unexpected(std::move(response).error());
  on_event(DownloadStarted{declared_length(*response)});

  if (!folders) co_return unexpected(std::move(folders).error());
  std::error_code made;
  std::filesystem::create_directories(folders->local_data_dir, made);
  if (made) co_return unexpected(core::os_error_text(made.value()));
  const std::filesystem::path path = folders->local_data_dir / package_name;
  core::Result<PackageFile, std::string> file = PackageFile::create(path);
  if (!file) co_return unexpected(std::move(file).error());

  std::unique_ptr<EVP_MD_CTX, DigestDeleter> digest(EVP_MD_CTX_new());
  if (!digest || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1) {
    co_return unexpected(std::string("SHA-256 is not available"));
  }
  for (;;) {
    core::Result<std::optional<std::string>, HttpError> chunk = co_await response->chunk();
    if (!chunk) co_return unexpected(chunk.error().text());
    if (!*chunk) break;
    const std::string& bytes = **chunk;
    EVP_DigestUpdate(digest.get(), bytes.data(), bytes.size());
    core::Result<void, std::string> written = file->write_all(bytes);
    if (!written) co_return unexpected(std::move(written).error());
    on_event(DownloadProgress{bytes.size()});
  }
  on_event(DownloadFinished{});

  unsigned char value[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(digest.get(), value, &length);
  std::string computed;
  hex_digest(std::span<const unsigned char>(value, length), computed);
  if (!same_digest(computed, sha256)) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    co_return unexpected(std::string(mismatch));
  }
  co_return core::lossy_utf8(path.string());
}
}  // namespace

core::Result<std::optional<UpdateInfo>, std::string> check_update(std::string_view running_version,
                                                                  const std::string& manifest_url,
                                                                  std::chrono::milliseconds limit) {
  core::Result<HttpClient, std::string> client = core::client_builder().total_timeout(limit).build();
  if (!client) return unexpected(std::move(client).error());
  return run_here<core::Result<std::optional<UpdateInfo>, std::string>>([&](Scheduler& scheduler) {
    return fetch_offer(std::move(*client), std::string(running_version), manifest_url, scheduler);
  });
}

core::Result<std::string, std::string> download_update(const std::string& url, std::string_view sha256,
                                                       const core::Result<AppFolders, std::string>& folders,
                                                       const std::function<void(const DownloadEvent&)>& on_event,
                                                       std::chrono::milliseconds limit) {
  core::Result<HttpClient, std::string> client = core::client_builder().total_timeout(limit).build();
  if (!client) return unexpected(std::move(client).error());
  return run_here<core::Result<std::string, std::string>>([&](Scheduler& scheduler) {
    return fetch_package(std::move(*client), url, std::string(sha256), folders, on_event, scheduler);
  });
}

}  // namespace quelt::host
