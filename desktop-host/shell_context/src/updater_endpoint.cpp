#include <quelt/base/ascii.hpp>
#include <quelt/host/updater_endpoint.hpp>
#include <string>

namespace quelt::host {

webview_shell::Result<void> check_updater_endpoint(std::string_view url) {
  constexpr std::string_view scheme = "https://";
  const bool secure = url.size() > scheme.size() && core::ascii_case_blind_starts_with(url, scheme);
  if (!secure) {
    return webview_shell::unexpected(std::string("The configured updater endpoint must use a secure protocol like `https`."));
  }
  return {};
}

}  // namespace quelt::host
