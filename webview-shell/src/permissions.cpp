/*
 * Decides whether a window's page may call a command, in the order page origin, command kind, then
 * the grant's window patterns. Each refusal carries the same text, so the caller cannot tell from
 * it which step failed.
 */
#include <webview_shell/permissions.hpp>

#include <fnmatch.h>

#include <string>

namespace webview_shell {

std::string not_allowed_text(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

std::string not_found_text(std::string_view command) { return "Command " + std::string(command) + " not found"; }

Result<void> PermissionAuthority::check(std::string_view command, std::string_view window_label, bool local) const {
  // Grants are for local pages only, so a page of any other origin may call nothing.
  if (!local) return unexpected(not_allowed_text(command));
  // Commands without the "plugin:" prefix need no grant; a local page may call them from any
  // window.
  if (!command.starts_with("plugin:")) return {};
  auto entry = capability_.allowed.find(command);
  if (entry == capability_.allowed.end()) return unexpected(not_allowed_text(command));
  // fnmatch needs a terminated string, which a view does not promise, hence the copy.
  const std::string label(window_label);
  // One matching pattern is enough: "main*" admits "main-2". A grant with no patterns admits no
  // window.
  for (const auto& pattern : entry->second.windows) {
    if (fnmatch(pattern.c_str(), label.c_str(), 0) == 0) return {};
  }
  return unexpected(not_allowed_text(command));
}

}  // namespace webview_shell
