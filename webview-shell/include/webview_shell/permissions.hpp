#pragma once

// Which plugin commands the pages of a window may call. Grants are for pages of the
// application's own origin only; the application's own commands need no grant there.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <webview_shell/result.hpp>

namespace webview_shell {

struct Grant {
  std::vector<std::string> windows;  // window-label glob patterns
};

struct Capability {
  std::map<std::string, Grant, std::less<>> allowed;  // "plugin:<name>|<command>" -> grant
};

class PermissionAuthority {
 public:
  explicit PermissionAuthority(Capability capability) : capability_(std::move(capability)) {}

  // local: the page is on the application's own origin.
  Result<void> check(std::string_view command, std::string_view window_label, bool local) const;

 private:
  Capability capability_;
};

std::string not_allowed_text(std::string_view command);
std::string not_found_text(std::string_view command);

}  // namespace webview_shell
