/*
 * Decides from the executable's folder whether notifications carry the application's identifier,
 * and finds that executable through the /proc/self/exe link. The folder check works on the path's
 * text alone and touches no file.
 */
#include <quelt/host/toast_app_id.hpp>

#include <system_error>

namespace quelt::host {

std::optional<std::string> toast_app_id(const std::optional<std::filesystem::path>& executable,
                                        std::string_view identifier) {
  if (!executable) return std::nullopt;
  const std::filesystem::path folder = executable->parent_path();
  if (folder.empty()) return std::nullopt;
  const std::string text = folder.string();
  const std::string separator(1, std::filesystem::path::preferred_separator);
  for (const char* build : {"debug", "release"}) {
    // The leading separator keeps a folder such as mytarget/release from matching.
    if (text.ends_with(separator + "target" + separator + build)) return std::nullopt;
  }
  return std::string(identifier);
}

const std::optional<std::filesystem::path>& running_executable_path() {
  // A failed lookup is kept too, so later calls return none without trying again.
  static const std::optional<std::filesystem::path> path = []() -> std::optional<std::filesystem::path> {
    std::error_code error;
    std::filesystem::path found = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::nullopt;
    return found;
  }();
  return path;
}

}  // namespace quelt::host
