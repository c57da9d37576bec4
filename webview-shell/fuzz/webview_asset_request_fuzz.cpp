// Scheme request URIs as pages send them, on any text: no crash; the path and query are
// pieces of the URI, the path has no '?' or '#' and the query no '#'. The application's own
// files answer every path while the host page exists: a decoded path naming a file gets that
// file, any other path a fallback, and the content type is the served file's.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include <quelt/base/percent_decode.hpp>

#include "../tests/map_assets.hpp"
#include "asset_resolver.hpp"
#include "mime.hpp"

namespace {

using namespace webview_shell;

void check(bool condition) {
  if (!condition) std::abort();
}

bool is_piece_of(std::string_view part, std::string_view whole) {
  return part.empty() || (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

const std::map<std::string, std::string>& files() {
  static const std::map<std::string, std::string> map{{"/index.html", "host page"}, {"/about.html", "about"},
                                                      {"/docs/index.html", "docs"}, {"/a b.txt", "spaced"},
                                                      {"/app.js", "script"},        {"/%41.css", "odd name"}};
  return map;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string uri(reinterpret_cast<const char*>(data), size);
  SchemeRequest request{uri, "GET", {}};
  std::string_view path = request.path();
  check(is_piece_of(path, request.uri) && path.find_first_of("?#") == std::string_view::npos);
  if (auto query = request.query()) {
    check(is_piece_of(*query, request.uri) && query->find('#') == std::string_view::npos);
  }

  std::string decoded = quelt::core::percent_decode(path);
  check(decoded.size() <= path.size());
  if (decoded.size() == path.size()) check(decoded == path);

  static const testing::MapAssets assets(files());
  auto response = serve_asset(assets, path, {{"Content-Security-Policy", "default-src 'self'"}});
  check(response.status == 200 && response.headers.size() == 2 && response.headers[0].first == "Content-Type");
  std::string asked = decoded.empty() ? "/index.html" : decoded;
  if (asked.front() != '/') asked.insert(asked.begin(), '/');
  if (auto exact = files().find(asked); exact != files().end()) {
    check(response.body == exact->second && response.headers[0].second == mime_type_for(asked));
  } else {
    bool from_files = false;
    for (const auto& [name, body] : files()) {
      if (response.body == body) from_files = response.headers[0].second == mime_type_for(name);
    }
    check(from_files);
  }
  return 0;
}
