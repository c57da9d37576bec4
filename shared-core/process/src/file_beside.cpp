/*
 * Writes new content to a temporary file in the target's folder and renames it over the target.
 * The descriptor and the path double as the record of what is left to clean up: the destructor
 * closes a descriptor that is not negative and unlinks a path that is not empty. Writes and mode
 * changes must come before commit, which gives up the descriptor.
 */
#include <quelt/process/file_beside.hpp>
#include <quelt/process/lossy_text.hpp>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quelt::core {

namespace {
constexpr std::string_view nothing_written = "failed to write whole buffer";

// 16 hexadecimal digits from the system's randomness.
Result<std::string, FileError> random_suffix() {
  unsigned char random[8];
  if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return unexpected(FileError{errno});
  constexpr char digits[] = "0123456789abcdef";
  std::string suffix;
  for (unsigned char byte : random) {
    suffix += digits[byte >> 4];
    suffix += digits[byte & 0x0F];
  }
  return suffix;
}
}  // namespace

std::string FileError::text() const { return code == 0 ? std::string(nothing_written) : os_error_text(code); }

std::string FileError::message() const { return code == 0 ? std::string(nothing_written) : std::strerror(code); }

Result<FileBeside, FileError> FileBeside::create(const std::filesystem::path& target, mode_t mode) {
  for (int attempt = 0;; ++attempt) {
    Result<std::string, FileError> suffix = random_suffix();
    if (!suffix) return unexpected(suffix.error());
    std::filesystem::path path = target.parent_path() / ("." + target.filename().string() + ".part-" + *suffix);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    // A name already taken is tried again with a new suffix, nine attempts in all; another error
    // ends the loop at once.
    if (fd < 0 && (errno != EEXIST || attempt == 8)) return unexpected(FileError{errno});
    if (fd < 0) continue;
    // From here the object owns the descriptor and the path, so a failed set_mode also closes and
    // removes the file.
    FileBeside file(fd, std::move(path), target);
    // The umask may have taken bits of the mode asked for.
    Result<void, FileError> exact = file.set_mode(mode);
    if (!exact) return unexpected(exact.error());
    return file;
  }
}

FileBeside::~FileBeside() {
  if (fd_ >= 0) ::close(fd_);
  if (!path_.empty()) ::unlink(path_.c_str());
}

Result<void, FileError> FileBeside::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return unexpected(FileError{errno});
    if (written == 0) return unexpected(FileError{0});
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

Result<void, FileError> FileBeside::set_mode(mode_t mode) {
  if (::fchmod(fd_, mode) != 0) return unexpected(FileError{errno});
  return {};
}

Result<void, FileError> FileBeside::commit() {
  // Comes before the rename, so that the target's name does not point to content that has not
  // reached the disk.
  if (::fsync(fd_) != 0) return unexpected(FileError{errno});
  // The member becomes -1 even when close fails, so the destructor does not close the same number
  // twice.
  if (::close(std::exchange(fd_, -1)) != 0) return unexpected(FileError{errno});
  if (::rename(path_.c_str(), target_.c_str()) != 0) return unexpected(FileError{errno});
  // Without this the destructor would unlink the old temporary name. After an earlier failure the
  // path is still set and the file is removed.
  path_.clear();
  return {};
}

}  // namespace quelt::core
