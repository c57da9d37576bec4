/*
 * Looks through the device folder for a render node by file name.
 */
#include "gpu_rendering.hpp"

#include <system_error>

namespace webview_shell {

bool has_gpu_render_node(const std::filesystem::path& dri_folder) {
  std::error_code failed;
  // A missing or unreadable folder sets the error code instead of throwing, and counts as having
  // no node.
  for (std::filesystem::directory_iterator it(dri_folder, failed), end; !failed && it != end; it.increment(failed)) {
    if (it->path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

}  // namespace webview_shell
