#pragma once

// Which pages belong to the application: its own origin (a scheme of its own) and the
// development server's. Only they may use the bridge or stay in the window.

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace webview_shell {

// "scheme://host[:port]" with scheme and host in lower case; nothing for a URI without an
// authority (about:, data:) or one that cannot be read.
std::optional<std::string> origin_of(std::string_view uri);

class LocalOrigins {
 public:
  void add_origin(std::string_view uri);
  void add_scheme(std::string scheme);
  bool contains(std::string_view uri) const;

 private:
  std::set<std::string, std::less<>> origins_;
  std::set<std::string, std::less<>> schemes_;
};

enum class Navigation { allow, open_external, block };

// What the window does with a navigation to the URI: its own pages load, http and https
// addresses go to the system browser, everything else is refused.
Navigation navigation_policy(std::string_view uri, const LocalOrigins& local);

}  // namespace webview_shell
