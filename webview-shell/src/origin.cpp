/*
 * Reduces a URI to a lower-case origin and decides by it whether a page is local and what a
 * navigation does. LocalOrigins stores its entries in the same lowered form that origin_of
 * produces, so a lookup is plain set membership. navigation_policy asks the local set first, which
 * is how a development server on http stays in the window instead of opening outside.
 */
#include "origin.hpp"

#include <quelt/base/ascii.hpp>

#include <algorithm>

namespace webview_shell {

namespace {
using quelt::core::ascii_lowered;

std::optional<std::string> scheme_of(std::string_view uri) {
  auto colon = uri.find(':');
  if (colon == 0 || colon == std::string_view::npos) return std::nullopt;
  std::string_view scheme = uri.substr(0, colon);
  // A scheme starts with a letter; digits, '+', '-' and '.' count only after it. One bad character
  // means there is no scheme.
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    char c = scheme[i];
    bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    bool ok = alpha || (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
    if (!ok) return std::nullopt;
  }
  return ascii_lowered(scheme);
}
}  // namespace

std::optional<std::string> origin_of(std::string_view uri) {
  auto scheme = scheme_of(uri);
  // Lowering keeps the length, so the scheme's size is also the index of its colon in the original
  // URI.
  if (!scheme || uri.substr(scheme->size()).substr(0, 3) != "://") return std::nullopt;
  std::string_view authority = uri.substr(scheme->size() + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (authority.empty()) return std::nullopt;
  return *scheme + "://" + ascii_lowered(authority);
}

// A URI without an origin adds nothing and reports nothing. The port is part of the entry, so
// another port is another origin.
void LocalOrigins::add_origin(std::string_view uri) {
  if (auto origin = origin_of(uri)) origins_.insert(std::move(*origin));
}

void LocalOrigins::add_scheme(std::string scheme) { schemes_.insert(ascii_lowered(scheme)); }

bool LocalOrigins::contains(std::string_view uri) const {
  auto origin = origin_of(uri);
  if (!origin) return false;
  if (origins_.contains(*origin)) return true;
  // A registered scheme admits every host under it, yet the URI still needs an authority, since
  // origin_of has to succeed first.
  return schemes_.contains(origin->substr(0, origin->find(':')));
}

Navigation navigation_policy(std::string_view uri, const LocalOrigins& local) {
  if (local.contains(uri)) return Navigation::allow;
  // Empty and inline frames inherit their page.
  if (uri == "about:blank" || uri == "about:srcdoc") return Navigation::allow;
  auto scheme = scheme_of(uri);
  // The origin check keeps a URI such as "http:page", which names no host, from being handed
  // outside; it is blocked.
  if (scheme && (*scheme == "http" || *scheme == "https") && origin_of(uri)) return Navigation::open_external;
  return Navigation::block;
}

}  // namespace webview_shell
