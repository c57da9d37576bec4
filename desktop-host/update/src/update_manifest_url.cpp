/*
 * Picks the variable's value when it is usable, else the URL that a build-time macro supplies.
 */
#include <quelt/host/update_manifest_url.hpp>
#include <quelt/json/utf8.hpp>

namespace quelt::host {

std::string update_manifest_url(const Environment& environment) {
  std::optional<std::string> configured = environment.get("QUELT_UPDATE_URL");
  if (configured && core::is_utf8(*configured)) return *configured;
  return QUELT_PACKAGE_MANIFEST_URL;
}

}  // namespace quelt::host
