/*
 * Makes a uniquely named folder under the system's temporary directory, aborting if that fails,
 * and removes it with its contents on destruction, ignoring errors.
 */
#include <quelt/testing/temporary_folder.hpp>

#include <cstdlib>
#include <string>
#include <system_error>

namespace quelt::core::testing {

TemporaryFolder::TemporaryFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quelt-store-XXXXXX").string();
  if (!mkdtemp(pattern.data())) std::abort();
  path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace quelt::core::testing
