/*
 * Looks up request paths in an in-memory map of assets through serve_asset and compares the
 * status, body and headers that come back. One fixed map feeds both lookup tests; the second takes
 * the host page out of a copy, which turns the fallback into a 404. The lookup from extension to
 * MIME type is checked separately, without assets.
 */
#include "asset_resolver.hpp"

#include <gtest/gtest.h>

#include <map>

#include "map_assets.hpp"
#include "mime.hpp"

namespace webview_shell {
namespace {

const std::map<std::string, std::string> files{
    {"/index.html", "host page"}, {"/version.json", "{}"}, {"/about.html", "about"},
    {"/docs/index.html", "docs"}, {"/a b.txt", "spaced"},  {"/_app/immutable/assets/core.K0Ih.wasm", "wasm bytes"},
};

TEST(Assets, FallbackRule) {
  struct Case {
    const char* path;
    const char* body;
    const char* type;
  };
  // The type follows the file served, not the path asked for: "/missing.js" falls back to
  // "/index.html" and so is text/html. Before that fallback, "/about" finds "/about.html" and
  // "/docs" finds "/docs/index.html".
  const Case cases[] = {
      {"", "host page", "text/html"},
      {"/", "host page", "text/html"},
      {"/version.json", "{}", "application/json"},
      {"/about", "about", "text/html"},
      {"/docs", "docs", "text/html"},
      {"/channels/42", "host page", "text/html"},
      {"/missing.js", "host page", "text/html"},
      {"/a%20b.txt", "spaced", "text/plain"},
      {"/_app/immutable/assets/core.K0Ih.wasm", "wasm bytes", "application/wasm"},
  };
  testing::MapAssets assets(files);
  const std::vector<Header> csp{{"Content-Security-Policy", "default-src 'self'"}};
  for (const auto& c : cases) {
    auto response = serve_asset(assets, c.path, csp);
    EXPECT_EQ(response.status, 200) << c.path;
    EXPECT_EQ(response.body, c.body) << c.path;
    // Stops the test here, since the next lines index both headers.
    ASSERT_EQ(response.headers.size(), 2u) << c.path;
    EXPECT_EQ(response.headers[0], (Header{"Content-Type", c.type})) << c.path;
    EXPECT_EQ(response.headers[1], csp[0]);
  }
}

TEST(Assets, WithoutHostPageMissingFilesAre404) {
  auto without_host_page = files;
  without_host_page.erase("/index.html");
  testing::MapAssets assets(without_host_page);
  EXPECT_EQ(serve_asset(assets, "/nothing", {}).status, 404);
}

TEST(Assets, MimeTypesByExtension) {
  // Case is ignored (".JS"), and neither a dot in a folder name nor a leading dot starts an
  // extension.
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html"},
      {"/x/app.JS", "text/javascript"},
      {"/s.css", "text/css"},
      {"/m.wasm", "application/wasm"},
      {"/i.svg", "image/svg+xml"},
      {"/f.woff2", "font/woff2"},
      {"/noext", "application/octet-stream"},
      {"/dir.d/file", "application/octet-stream"},
      {"/clip.wav", "audio/wav"},
      {"/.hidden", "application/octet-stream"},
  };
  for (auto [path, type] : cases) EXPECT_EQ(mime_type_for(path), type) << path;
}

}  // namespace
}  // namespace webview_shell
