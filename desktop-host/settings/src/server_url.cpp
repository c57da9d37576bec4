/*
 * Picks the server URL at start-up and replaces it later. Start-up treats each failure as a reason
 * to try the next source, while a change stops at its first failure and reports it. The setting
 * file is trimmed when read but not normalised, so text put there by other means can keep a
 * trailing "/" or lack a scheme.
 */
#include <quelt/host/server_url.hpp>
#include <quelt/host/unicode_space.hpp>
#include <quelt/json/utf8.hpp>
#include <quelt/process/file_beside.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace quelt::host {

namespace {
constexpr std::string_view setting_file_name = "server-url";

// The whole file as text, or nothing when it is missing or unreadable.
std::optional<std::string> read_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    // A signal can interrupt the read before any byte arrives; that is not a failure of the file,
    // so the read is tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ::close(fd);
      return std::nullopt;
    }
    // Only 0 means the end of the file. A read shorter than the buffer is appended and followed by
    // another.
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return bytes;
}

// Writes the file whole beside the target, then renames it over the target, so a broken write
// never leaves a cut-short setting behind.
core::Result<void, std::string> write_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
  // The new file is readable and writable by its owner only. An error before commit returns with
  // the target still as it was.
  core::Result<core::FileBeside, core::FileError> file = core::FileBeside::create(path, S_IRUSR | S_IWUSR);
  if (!file) return core::unexpected(file.error().message());
  if (auto written = file->write_all(bytes); !written) return core::unexpected(written.error().message());
  if (auto committed = file->commit(); !committed) return core::unexpected(committed.error().message());
  return {};
}

// Folds every reason for having no stored URL into none: no folders, a configuration folder that
// cannot be made, a file that cannot be read or is not UTF-8, or nothing but white space in it.
// Asking for the path creates the configuration folder, so even this read can change the disk.
std::optional<std::string> stored_server_url(const core::Result<AppFolders, std::string>& folders) {
  if (!folders) return std::nullopt;
  auto path = server_url_file_path(*folders);
  if (!path) return std::nullopt;
  auto bytes = read_file(*path);
  if (!bytes || !core::is_utf8(*bytes)) return std::nullopt;
  std::string_view trimmed = trim_unicode_space(*bytes);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}
}  // namespace

std::string_view builtin_server_url() { return QUELT_BUILTIN_SERVER_URL; }

std::string ServerUrl::current() const {
  std::lock_guard lock(mutex_);
  return url_;
}

void ServerUrl::replace(std::string url) {
  std::lock_guard lock(mutex_);
  url_ = std::move(url);
}

core::Result<std::filesystem::path, std::string> server_url_file_path(const AppFolders& folders) {
  std::error_code error;
  std::filesystem::create_directories(folders.config_dir, error);
  if (error) return core::unexpected(error.message());
  return folders.config_dir / setting_file_name;
}

std::string initial_server_url(const core::Result<AppFolders, std::string>& folders, const Environment& environment) {
  // A usable variable returns before the setting file is looked for, so the configuration folder
  // is not created in that case.
  if (auto from_environment = environment.get("QUELT_SERVER_URL");
      from_environment && core::is_utf8(*from_environment)) {
    return *from_environment;
  }
  if (auto stored = stored_server_url(folders)) return *stored;
  return std::string(builtin_server_url());
}

core::Result<std::string, std::string> normalise_server_url(std::string_view url) {
  // White space has to go first: in "myserver:8080/ " the last space would otherwise hide the "/"
  // from the loop. A text of slashes alone ends up empty and gets the same error as a blank one.
  std::string_view text = trim_unicode_space(url);
  while (text.ends_with('/')) text.remove_suffix(1);
  if (text.empty()) return core::unexpected(std::string("Укажите адрес сервера"));
  std::string normalised =
      text.find("://") == std::string_view::npos ? "http://" + std::string(text) : std::string(text);
  if (!normalised.starts_with("http://") && !normalised.starts_with("https://")) {
    return core::unexpected(std::string("Поддерживаются только http:// и https://"));
  }
  return normalised;
}

core::Result<std::string, std::string> set_server_url(const core::Result<AppFolders, std::string>& folders,
                                                      ServerUrl& state, std::string_view url) {
  auto normalised = normalise_server_url(url);
  if (!normalised) return normalised;
  // The URL is checked before the folders, so a mistyped one gets its own error even when there is
  // nowhere to store it.
  if (!folders) return core::unexpected(folders.error());
  auto path = server_url_file_path(*folders);
  if (!path) return core::unexpected(std::move(path).error());
  if (auto written = write_file_atomically(*path, *normalised); !written) return core::unexpected(written.error());
  state.replace(*normalised);
  return normalised;
}

}  // namespace quelt::host
