#pragma once

// Answers a request for the application's own files: the exact path, else the path with
// ".html", else with "/index.html", else "index.html", so every client route loads the host
// page.

#include <string_view>
#include <vector>

#include <webview_shell/assets.hpp>
#include <webview_shell/scheme.hpp>

namespace webview_shell {

SchemeResponse serve_asset(const AssetSource& assets, std::string_view uri_path, const std::vector<Header>& extra);

}  // namespace webview_shell
