/*
 * Answers a URI path from the asset source with the first candidate path that yields bytes, or
 * with a bare 404.
 */
#include "asset_resolver.hpp"

#include <optional>
#include <string>

#include <quelt/base/percent_decode.hpp>

#include "mime.hpp"

namespace webview_shell {

SchemeResponse serve_asset(const AssetSource& assets, std::string_view uri_path, const std::vector<Header>& extra) {
  std::string path = quelt::core::percent_decode(uri_path);
  if (path.empty() || path == "/") path = "/index.html";
  if (path.front() != '/') path.insert(path.begin(), '/');

  std::string found_path;
  std::optional<std::string> bytes;
  // "/about" tries "/about", "/about.html", "/about/index.html" and then "/index.html", so 404 is
  // left for a source that lacks even the last.
  for (std::string candidate : {path, path + ".html", path + "/index.html", std::string("/index.html")}) {
    bytes = assets.get(candidate);
    if (bytes) {
      found_path = std::move(candidate);
      break;
    }
  }
  if (!bytes) return SchemeResponse{404, {}, {}};

  SchemeResponse response;
  auto type = assets.content_type(found_path);
  // The type follows the file found, so a client route answered by index.html is not typed by its
  // own path.
  response.headers.emplace_back("Content-Type", type ? std::move(*type) : std::string(mime_type_for(found_path)));
  response.headers.insert(response.headers.end(), extra.begin(), extra.end());
  response.body = std::move(*bytes);
  return response;
}

}  // namespace webview_shell
