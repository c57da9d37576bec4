#include <quelt/host/save_attachment.hpp>
#include <quelt/host/web_text.hpp>
#include <quelt/process/lossy_text.hpp>
#include <quelt/process/private_files.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <system_error>

namespace quelt::host {

namespace {
namespace fs = std::filesystem;
using Outcome = core::Result<void, std::string>;

// "file:///a/b%20c" or "file://localhost/a/b%20c" as the path it names; none for other URIs.
std::optional<fs::path> file_uri_path(std::string_view uri) {
  constexpr std::string_view scheme = "file://";
  if (uri.size() < scheme.size() || !std::equal(scheme.begin(), scheme.end(), uri.begin(), [](char a, char b) {
        return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
      })) {
    return std::nullopt;
  }
  uri.remove_prefix(scheme.size());
  if (uri.starts_with("localhost/")) uri.remove_prefix(std::string_view("localhost").size());
  if (!uri.starts_with('/')) return std::nullopt;
  uri = uri.substr(0, uri.find_first_of("?#"));
  return fs::path(percent_decode(uri));
}

// The text is valid UTF-8 here (made so), so every lead byte starts a whole sequence.
std::size_t utf8_sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

char32_t decode_utf8(std::string_view character) {
  if (character.size() == 1) return static_cast<unsigned char>(character[0]);
  char32_t value = static_cast<unsigned char>(character[0]) & (0x7F >> character.size());
  for (char byte : character.substr(1)) value = (value << 6) | (static_cast<unsigned char>(byte) & 0x3F);
  return value;
}

// Control characters and invisible format characters, which a name never shows, the line and
// paragraph separators, which split it, and the marks that reorder how the rest of a name
// displays (so that "x\u202Efdp.exe" would look like a PDF).
bool hidden_or_reordering(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || (c >= 0x200B && c <= 0x200F) ||
         (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

// A file beside the target that no one else has opened, with the mode given (else the
// program's own); the system's text when none can be made.
core::Result<std::pair<fs::path, int>, std::string> open_beside(const fs::path& target, std::optional<mode_t> mode) {
  std::random_device random;
  for (int attempt = 0;; ++attempt) {
    fs::path temporary = target;
    temporary += ".part-" + std::to_string(random());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      if (mode && ::fchmod(fd, *mode) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        return core::unexpected(core::os_error_text(error));
      }
      return std::pair(std::move(temporary), fd);
    }
    if (errno != EEXIST || attempt == 8) return core::unexpected(core::os_error_text(errno));
  }
}

// A file saved where the user chose is the user's, with the session's usual mode rather than
// the program's private one.
std::optional<mode_t> users_file_mode() {
  const std::optional<mode_t> mask = core::session_umask();
  if (!mask) return std::nullopt;
  return static_cast<mode_t>(0666 & ~*mask);
}

Outcome write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return core::unexpected(core::os_error_text(errno));
    if (written == 0) return core::unexpected(std::string("failed to write whole buffer"));
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

// The body, piece by piece as it arrives, into the open file.
core::Task<Outcome> stream_body(core::HttpResponse response, int fd) {
  for (;;) {
    auto piece = co_await response.chunk();
    if (!piece) co_return core::unexpected(piece.error().text());
    if (!*piece) co_return Outcome{};
    if (auto written = write_all(fd, **piece); !written) co_return written;
  }
}

core::Task<Outcome> download(core::HttpClient client, std::string url, fs::path target, std::optional<mode_t> mode,
                             core::Scheduler& scheduler) {
  auto sent = co_await client.send(core::HttpRequest("GET", std::move(url)), scheduler);
  if (!sent) co_return core::unexpected(sent.error().text());
  core::HttpResponse response = std::move(*sent);
  if (auto status = response.error_for_status(); !status) co_return core::unexpected(status.error().text());

  auto opened = open_beside(target, mode);
  if (!opened) co_return core::unexpected(std::move(opened).error());
  auto [temporary, fd] = std::move(*opened);
  Outcome written = co_await stream_body(std::move(response), fd);
  if (::close(fd) != 0 && written) written = core::unexpected(core::os_error_text(errno));
  std::error_code error;
  if (written) {
    fs::rename(temporary, target, error);
    if (error) written = core::unexpected(core::os_error_text(error.value()));
  }
  if (!written) fs::remove(temporary, error);
  co_return written;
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
  const std::string text = core::lossy_utf8(last);
  std::string name;
  name.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = utf8_sequence_length(static_cast<unsigned char>(text[at]));
    const std::string_view character(text.data() + at, length);
    if (!hidden_or_reordering(decode_utf8(character))) name += character;
    at += length;
  }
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
  std::optional<mode_t> mode;
  if (auto* path = std::get_if<fs::path>(&*picked)) {
    target = *path;
    mode = users_file_mode();
  } else if (auto file = file_uri_path(std::get<SaveUri>(*picked).text)) {
    target = *file;
    mode = users_file_mode();
  } else {
    if (!folders) co_return Saved(core::unexpected(folders.error()));
    const fs::path staging = folders->local_data_dir / "downloads";
    std::error_code error;
    fs::create_directories(staging, error);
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
