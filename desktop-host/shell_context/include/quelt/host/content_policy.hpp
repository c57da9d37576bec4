#pragma once

// The content-security policy the shell sends with every page of the application: its own
// origin for everything, scripts also by the build's hashes (each script file and each
// page's inline scripts), WebAssembly compilation, and the media sources the front end uses
// (the media scheme, the loopback media entry point's own origin when there is one, blob: and
// data: URLs).

#include <string>
#include <string_view>

#include <quelt/host/frontend_assets.hpp>

namespace quelt::host {

std::string content_security_policy(const FrontendAssets& assets, std::string_view loopback_origin);

}  // namespace quelt::host
