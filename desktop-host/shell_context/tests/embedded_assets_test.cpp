// The generator's tables of a small site (tests/site), read back through the asset source.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <quelt/host/content_policy.hpp>
#include <quelt/host/embedded_assets.hpp>
#include <string>
#include <vector>

namespace quelt::host {
namespace {

// The directory comes in from the build as a macro, and the tests hold the embedded tables against
// the files found there.
const std::filesystem::path site = QUELT_TEST_SITE_DIR;

std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Stream-buffer iterators take the bytes as they are, white space included, and binary mode
  // leaves line ends alone. A file that cannot be opened reads as an empty string.
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(EmbeddedAssets, HoldsEveryFileOfTheSiteSortedAndDecompressesIt) {
  const EmbeddedAssets assets(embedded_frontend_assets());
  std::vector<std::string> on_disk;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(site)) {
    if (!entry.is_regular_file()) continue;
    // Turns a file into its table key: the path below the site with forward slashes and a leading
    // one, so docs/guide.html becomes "/docs/guide.html".
    const std::string path = "/" + entry.path().lexically_relative(site).generic_string();
    on_disk.push_back(path);
    const auto served = assets.get(path);
    ASSERT_TRUE(served.has_value()) << path;
    EXPECT_EQ(*served, file_bytes(entry.path())) << path;
  }
  // A directory walk has no set order, so the list from disk is sorted. The list from the table is
  // left as it comes: the comparison then proves the table's order too, and a missing, extra or
  // doubled entry shows up as well.
  std::sort(on_disk.begin(), on_disk.end());
  std::vector<std::string> in_table;
  std::size_t compressed = 0;
  for (const auto& file : assets.tables().files) {
    in_table.emplace_back(file.path);
    compressed += file.brotli.size();
  }
  EXPECT_EQ(in_table, on_disk);
  EXPECT_EQ(assets.compressed_size(), compressed);
}

TEST(EmbeddedAssets, FindsFilesByTheirExactPathOnly) {
  const EmbeddedAssets assets(embedded_frontend_assets());
  // The misses cover a lost leading slash, other letter case, directories, a trailing or doubled
  // slash, the bare root and an unresolved "..". The NUL case passes its length, 8, because
  // "/app.js" has 7 characters and a plain literal would end before the NUL and be found. "/zzz"
  // and "/!" sort after and before the paths that are found.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"/index.html", true},  {"/docs/guide.html", true}, {"/lib/util.mjs", true}, {"/empty.txt", true},
      {"index.html", false},  {"/INDEX.HTML", false},     {"/docs", false},        {"/docs/", false},
      {"/app.js/", false},    {"", false},                {"/", false},            {"//index.html", false},
      {"/lib/../app.js", false}, {std::string("/app.js\0", 8), false}, {"/zzz", false}, {"/!", false},
  };
  for (const auto& [path, found] : cases) {
    EXPECT_EQ(assets.find(path) != nullptr, found) << path;
    EXPECT_EQ(assets.get(path).has_value(), found) << path;
  }
}

TEST(EmbeddedAssets, KnowsEachFilesMimeType) {
  const EmbeddedAssets assets(embedded_frontend_assets());
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/index.html", "text/html"},       {"/docs/guide.html", "text/html"},
      {"/app.js", "text/javascript"},     {"/lib/util.mjs", "text/javascript"},
      {"/style.css", "text/css"},         {"/data.wasm", "application/wasm"},
      {"/empty.txt", "text/plain"},       {"/blob.bin", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(assets.content_type(path), type) << path;
  // The extension is a known one, yet the answer is empty: a type is given only for a path in the
  // table.
  EXPECT_EQ(assets.content_type("/missing.js"), std::nullopt);
}

TEST(EmbeddedAssets, HashesEachScriptFileAndEachInlineScriptOfAPage) {
  // Each hash already carries its quotes and its sha256- prefix, as a policy needs it. The vectors
  // compare order as well as content.
  const FrontendAssets tables = embedded_frontend_assets();
  // openssl dgst -sha256 -binary <file> | base64
  EXPECT_EQ(std::vector<std::string_view>(tables.script_hashes.begin(), tables.script_hashes.end()),
            (std::vector<std::string_view>{"'sha256-rIcXa7ntSs6UYke9n9z1AS8kA8VymWDOEAspsT9LlxA='",
                                           "'sha256-bSWqpV5nQ6aJNT2DHXBis/j4KYAuyBDd7meg0bVQQfw='"}));
  // Only index.html has inline scripts; the one with a src attribute is not among them.
  ASSERT_EQ(tables.page_script_hashes.size(), 1u);
  EXPECT_EQ(tables.page_script_hashes[0].path, "/index.html");
  EXPECT_EQ(std::vector<std::string_view>(tables.page_script_hashes[0].hashes.begin(),
                                          tables.page_script_hashes[0].hashes.end()),
            (std::vector<std::string_view>{"'sha256-RH/36EFn2TnZtn39Gf6aq1rnKqEXnEQbfAXoYkwhRP0='",
                                           "'sha256-WIUK7egIfWcetZyUJKpIZecwN14FIe+wC5lAUZDHam0='"}));
}

TEST(ContentPolicy, AllowsTheBuildsScriptsAndTheFrontEndsSourcesOnly) {
  // Shared by both policies below: the hashes of script files come first, then those of inline
  // scripts, each in table order. The loopback origin is not among the script sources.
  const std::string scripts =
      "script-src 'self' 'wasm-unsafe-eval' 'sha256-rIcXa7ntSs6UYke9n9z1AS8kA8VymWDOEAspsT9LlxA=' "
      "'sha256-bSWqpV5nQ6aJNT2DHXBis/j4KYAuyBDd7meg0bVQQfw=' 'sha256-RH/36EFn2TnZtn39Gf6aq1rnKqEXnEQbfAXoYkwhRP0=' "
      "'sha256-WIUK7egIfWcetZyUJKpIZecwN14FIe+wC5lAUZDHam0='; ";
  // The loopback entry point by its own origin only, not every port of the machine.
  EXPECT_EQ(content_security_policy(embedded_frontend_assets(), "http://127.0.0.1:40123"),
            "default-src 'self'; " + scripts +
                "style-src 'self' 'unsafe-inline'; "
                "img-src 'self' quelt-media: http://127.0.0.1:40123 blob: data:; "
                "media-src 'self' quelt-media: http://127.0.0.1:40123 blob: data:; "
                "connect-src 'self' quelt-media: http://127.0.0.1:40123 blob: data:; "
                "object-src 'none'; frame-src 'none'; base-uri 'none'");
  // With no origin the term goes together with its space, so "quelt-media:" is followed directly
  // by "blob:".
  EXPECT_EQ(content_security_policy(embedded_frontend_assets(), ""),
            "default-src 'self'; " + scripts +
                "style-src 'self' 'unsafe-inline'; "
                "img-src 'self' quelt-media: blob: data:; "
                "media-src 'self' quelt-media: blob: data:; "
                "connect-src 'self' quelt-media: blob: data:; "
                "object-src 'none'; frame-src 'none'; base-uri 'none'");
}

}  // namespace
}  // namespace quelt::host
