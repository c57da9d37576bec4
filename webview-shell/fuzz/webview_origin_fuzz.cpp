// Origins and the navigation lock on any URI: no crash; an origin is its own origin, in
// lower case, with no path, query, fragment or user part; only the application's own pages
// and empty frames stay in the window, and only web addresses leave it for the browser.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "origin.hpp"

namespace {

using namespace webview_shell;

void check(bool condition) {
  if (!condition) std::abort();
}

const LocalOrigins& local() {
  static const LocalOrigins origins = [] {
    LocalOrigins made;
    made.add_scheme("app");
    made.add_scheme("quelt-media");
    made.add_origin("http://localhost:5173/");
    return made;
  }();
  return origins;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view uri(reinterpret_cast<const char*>(data), size);
  auto origin = origin_of(uri);
  if (origin) {
    check(origin_of(*origin) == origin);
    auto authority = origin->substr(origin->find("://") + 3);
    check(!authority.empty() && authority.find_first_of("/?#@") == std::string::npos);
    for (char c : *origin) check(c < 'A' || c > 'Z');
    check(local().contains(uri) == local().contains(*origin));
  }
  switch (navigation_policy(uri, local())) {
    case Navigation::allow: check(local().contains(uri) || uri == "about:blank" || uri == "about:srcdoc"); break;
    case Navigation::open_external:
      check(origin && (origin->starts_with("http://") || origin->starts_with("https://")));
      break;
    case Navigation::block: check(!local().contains(uri)); break;
  }
  return 0;
}
