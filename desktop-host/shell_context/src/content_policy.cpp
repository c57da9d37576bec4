/*
 * Writes the policy as one line of directives parted by semicolons, with one media source list
 * shared by images, media and connections, and the hashes of script files and inline scripts
 * together in script-src.
 */
#include <quelt/host/content_policy.hpp>

namespace quelt::host {

std::string content_security_policy(const FrontendAssets& assets, std::string_view loopback_origin) {
  std::string media_sources = "'self' quelt-media:";
  // An empty origin adds nothing, not even its space.
  if (!loopback_origin.empty()) (media_sources += ' ') += loopback_origin;
  media_sources += " blob: data:";
  std::string scripts = "'self' 'wasm-unsafe-eval'";
  for (std::string_view hash : assets.script_hashes) (scripts += ' ') += hash;
  for (const auto& page : assets.page_script_hashes) {
    for (std::string_view hash : page.hashes) (scripts += ' ') += hash;
  }
  std::string policy = "default-src 'self'; script-src " + scripts;
  // Svelte and the client router set style attributes.
  policy += "; style-src 'self' 'unsafe-inline'";
  for (std::string_view directive : {"img-src", "media-src", "connect-src"}) {
    ((policy += "; ") += directive) += ' ';
    policy += media_sources;
  }
  policy += "; object-src 'none'; frame-src 'none'; base-uri 'none'";
  return policy;
}

}  // namespace quelt::host
