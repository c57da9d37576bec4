#pragma once

// A file written beside its target and put in the target's place whole, so that a reader of the
// target sees the old file or the new one and never a part (settings, saved attachments, update
// packages, the program's own executable). Used from one thread at a time.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include <quelt/base/result.hpp>

namespace quelt::core {

// What a system call on the file failed with: its errno value, or 0 for a write that took none
// of the bytes.
struct FileError {
  int code = 0;
  // "<message> (os error <n>)", or "failed to write whole buffer".
  std::string text() const;
  // The system's message alone, or "failed to write whole buffer".
  std::string message() const;
};

class FileBeside {
 public:
  // Made in the target's folder under a name no one can foresee ("." + the target's name +
  // ".part-" + 16 random hexadecimal digits), created exclusively, never through a link, closed
  // in programs the process starts, with exactly `mode` whatever the umask.
  static Result<FileBeside, FileError> create(const std::filesystem::path& target, mode_t mode);

  FileBeside(FileBeside&& other) noexcept
      : fd_(std::exchange(other.fd_, -1)), path_(std::exchange(other.path_, {})), target_(std::move(other.target_)) {}
  FileBeside& operator=(FileBeside&&) = delete;
  // A file not committed is removed, so the target stays as it was.
  ~FileBeside();

  // The whole text; a write interrupted by a signal is retried.
  Result<void, FileError> write_all(std::string_view bytes);
  // The permissions of the open file, whatever the umask.
  Result<void, FileError> set_mode(mode_t mode);
  // Flushes the file to the disk, closes it and renames it over the target, which replaces a
  // link found there instead of writing through it.
  Result<void, FileError> commit();

 private:
  FileBeside(int fd, std::filesystem::path path, std::filesystem::path target)
      : fd_(fd), path_(std::move(path)), target_(std::move(target)) {}
  int fd_;
  std::filesystem::path path_;  // empty once committed or moved from
  std::filesystem::path target_;
};

}  // namespace quelt::core
