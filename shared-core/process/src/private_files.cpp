/*
 * Narrows the process umask to the owner alone while remembering the mask it replaced, and makes
 * folders that are closed to group and others.
 */
#include <quelt/process/lossy_text.hpp>
#include <quelt/process/private_files.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace quelt::core {

namespace {
std::optional<mode_t> replaced_umask;
}  // namespace

void create_files_private() {
  const mode_t session = ::umask(S_IRWXG | S_IRWXO);
  // Only the first call stores the mask; a second one would read back the already narrowed 077 and
  // lose the session's own.
  if (!replaced_umask) replaced_umask = session;
}

std::optional<mode_t> session_umask() { return replaced_umask; }

Result<void, std::string> make_private_folder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return unexpected(os_error_text(error.value()));
  struct stat found {};
  if (::stat(folder.c_str(), &found) != 0) return unexpected(os_error_text(errno));
  // Whoever owns it could read or replace what the program keeps there, whatever its mode.
  if (found.st_uid != ::geteuid()) return unexpected(std::string("the folder belongs to another user"));
  // A folder at 0755 is narrowed to 0700, while one already at 0700 skips the chmod.
  if ((found.st_mode & (S_IRWXG | S_IRWXO)) != 0 && ::chmod(folder.c_str(), S_IRWXU) != 0) {
    return unexpected(os_error_text(errno));
  }
  return {};
}

}  // namespace quelt::core
