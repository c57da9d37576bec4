#pragma once

// The shell updater fetches its release manifest over https only: no insecure-transport
// switch is configured.

#include <string_view>
#include <webview_shell/result.hpp>

namespace quelt::host {

// Fails with "The configured updater endpoint must use a secure protocol like `https`."
webview_shell::Result<void> check_updater_endpoint(std::string_view url);

}  // namespace quelt::host
