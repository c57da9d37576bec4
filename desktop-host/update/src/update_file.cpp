#include <quelt/host/hex_digest.hpp>
#include <quelt/host/secure_update_url.hpp>
#include <quelt/host/update_file.hpp>
#include <quelt/process/lossy_text.hpp>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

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
    if (header.name != "content-length") continue;
    std::uint64_t length = 0;
    const char* end = header.value.data() + header.value.size();
    auto [last, error] = std::from_chars(header.value.data(), end, length);
    if (error == std::errc() && last == end) return length;
    return std::nullopt;
  }
  return std::nullopt;
}

core::Result<UpdateFile, std::string> UpdateFile::create_beside(const std::filesystem::path& target) {
  for (int attempt = 0;; ++attempt) {
    unsigned char random[8];
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
      return unexpected(core::os_error_text(errno));
    }
    std::string name = "." + target.filename().string() + ".part-";
    hex_digest(random, name);
    std::filesystem::path path = target.parent_path() / name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && (errno != EEXIST || attempt == 8)) return unexpected(core::os_error_text(errno));
    if (fd < 0) continue;
    UpdateFile file(fd, std::move(path), target);
    // Exactly the owner's, whatever the umask left of the mode asked for.
    core::Result<void, std::string> private_mode = file.set_mode(0600);
    if (!private_mode) return unexpected(std::move(private_mode).error());
    return file;
  }
}

UpdateFile::~UpdateFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!path_.empty()) ::unlink(path_.c_str());
}

core::Result<void, std::string> UpdateFile::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return unexpected(core::os_error_text(errno));
    if (written == 0) return unexpected(std::string("failed to write whole buffer"));
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

core::Result<void, std::string> UpdateFile::set_mode(mode_t mode) {
  if (::fchmod(fd_, mode) != 0) return unexpected(core::os_error_text(errno));
  return {};
}

core::Result<void, std::string> UpdateFile::commit() {
  if (::fsync(fd_) != 0) return unexpected(core::os_error_text(errno));
  const int closed = ::close(std::exchange(fd_, -1));
  if (closed != 0) return unexpected(core::os_error_text(errno));
  if (::rename(path_.c_str(), target_.c_str()) != 0) return unexpected(core::os_error_text(errno));
  path_.clear();
  return {};
}

core::Task<core::Result<void, std::string>> stream_into(HttpResponse& response, UpdateFile& file,
                                                        std::function<void(std::string_view)> on_piece,
                                                        std::function<void(const DownloadEvent&)> on_event) {
  for (;;) {
    core::Result<std::optional<std::string>, HttpError> chunk = co_await response.chunk();
    if (!chunk) co_return unexpected(chunk.error().text());
    if (!*chunk) break;
    const std::string& bytes = **chunk;
    on_piece(bytes);
    core::Result<void, std::string> written = file.write_all(bytes);
    if (!written) co_return unexpected(std::move(written).error());
    on_event(DownloadProgress{bytes.size()});
  }
  on_event(DownloadFinished{});
  co_return core::Result<void, std::string>();
}

}  // namespace quelt::host
