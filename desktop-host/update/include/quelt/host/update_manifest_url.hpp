#pragma once

#include <quelt/host/environment.hpp>

#include <string>

namespace quelt::host {

// Where check_update fetches the package manifest: QUELT_UPDATE_URL exactly as set (an empty
// value included) when it is UTF-8, else the build's built-in manifest URL. Never fails.
std::string update_manifest_url(const Environment& environment);

}  // namespace quelt::host
