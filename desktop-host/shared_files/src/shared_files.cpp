/*
 * Serves slices of files in the shared folder and removes that folder, both starting from the
 * caller's folders result, whose error is handed on unchanged. A read first resolves the folder
 * and the asked path, compares the two, and only then opens the file, checks it, seeks and encodes
 * the bytes. A path that does not resolve and one that resolves elsewhere get the same text;
 * failures from the open onwards carry the system's.
 */
#include <quelt/host/base64.hpp>
#include <quelt/host/shared_files.hpp>
#include <quelt/process/lossy_text.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <limits>
#include <system_error>

namespace quelt::host {

namespace {
namespace fs = std::filesystem;

constexpr std::string_view not_shared = "not a shared file";

fs::path shared_folder(const AppFolders& folders) { return folders.local_data_dir / "shared"; }

// Whole components: "shared-old/x" is not inside "shared"; the folder itself is.
bool is_inside(const fs::path& file, const fs::path& folder) {
  // The walk stops at the first differing component or where the shorter path ends, so the folder
  // holds the file exactly when its own components are used up. Both paths must be canonical,
  // since ".." would be compared as a plain name.
  auto [folder_end, file_at] = std::mismatch(folder.begin(), folder.end(), file.begin(), file.end());
  return folder_end == folder.end();
}

class OpenFile {
 public:
  // Takes over an open descriptor and closes it on every way out of read_range; a copy would close
  // the same number twice.
  explicit OpenFile(int fd) : fd_(fd) {}
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() { ::close(fd_); }
  int fd() const noexcept { return fd_; }

 private:
  int fd_;
};

core::Result<std::string, std::string> read_range(const fs::path& file, std::uint64_t offset, std::uint64_t length) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return core::unexpected(core::os_error_text(errno));
  const OpenFile open(fd);
  struct stat info {};
  if (::fstat(fd, &info) != 0) return core::unexpected(core::os_error_text(errno));
  // A folder opens here for reading, but it is no file to read.
  if (S_ISDIR(info.st_mode)) return core::unexpected(core::os_error_text(EISDIR));
  // off_t is signed, so a larger offset could turn negative in the cast below.
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
    return core::unexpected(core::os_error_text(EINVAL));
  }
  if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) return core::unexpected(core::os_error_text(errno));

  const auto size = static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0));
  // With 3 bytes in the file, offset 1 and length 100 give min(100, 2) = 2. An offset at or past
  // the end gives 0 instead of a wrapped subtraction.
  std::string buffer(static_cast<std::size_t>(std::min(length, offset < size ? size - offset : 0)), '\0');
  std::size_t filled = 0;
  // One read may bring fewer bytes than asked. An early end, when the file has shrunk since fstat,
  // leaves zeros that the resize cuts off.
  while (filled < buffer.size()) {
    const ssize_t got = ::read(fd, buffer.data() + filled, buffer.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return core::unexpected(core::os_error_text(errno));
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  buffer.resize(filled);
  return base64_encode(buffer);
}
}  // namespace

core::Result<std::string, std::string> shared_file_chunk(const core::Result<AppFolders, std::string>& folders,
                                                         std::string_view path, std::uint64_t offset,
                                                         std::uint64_t length) {
  if (!folders) return core::unexpected(folders.error());
  std::error_code error;
  const fs::path folder = fs::canonical(shared_folder(*folders), error);
  if (error) return core::unexpected(std::string(not_shared));
  const fs::path file = fs::canonical(fs::path(path), error);
  if (error || !is_inside(file, folder)) return core::unexpected(std::string(not_shared));
  return read_range(file, offset, length);
}

core::Result<void, std::string> shared_files_clear(const core::Result<AppFolders, std::string>& folders) {
  if (!folders) return core::unexpected(folders.error());
  const fs::path folder = shared_folder(*folders);
  std::error_code error;
  // Looks at the entry itself, so a link whose target is gone still counts as there; remove_all
  // then deletes the link and not its target.
  const fs::file_status there = fs::symlink_status(folder, error);
  if (error || there.type() == fs::file_type::not_found) return {};
  fs::remove_all(folder, error);
  if (error) return core::unexpected(core::os_error_text(error.value()));
  return {};
}

}  // namespace quelt::host
