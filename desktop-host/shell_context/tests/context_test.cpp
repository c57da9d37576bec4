// The generated context of this build: the configuration, the main window's permission set,
// the window icon and the embedded front end.

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <optional>
#include <quelt/host/app_context.hpp>
#include <quelt/host/updater_endpoint.hpp>
#include <string>
#include <vector>
#include <webview_shell/permissions.hpp>

namespace quelt::host {
namespace {

// Runs the thread's body directly on the calling thread and moves the result out of the slot. Each
// call builds a new context, so tests share no state; value() would throw if the slot had stayed
// empty.
AppContext context() {
  std::optional<AppContext> slot;
  app_context_thread_main(slot, embedded_frontend_assets());
  return std::move(slot).value();
}

TEST(MainWindowCapability, GrantsTheDefaultSetsTheNotificationAndUpdaterSetsAndRestart) {
  const MainWindowCapability capability = context().main_window_capability;
  // The counts by namespace below add up to this number, so a changed permission set has to be
  // entered in both places.
  EXPECT_EQ(capability.allowed.size(), 113u);
  std::map<std::string, int> by_namespace;
  for (const auto& [key, grant] : capability.allowed) {
    ASSERT_TRUE(key.starts_with("plugin:")) << key;
    // The prefix "plugin:" takes 7 characters. In "plugin:event|listen" the bar stands at 12, so
    // 12 - 7 = 5 characters from 7 on give "event".
    by_namespace[key.substr(7, key.find('|') - 7)]++;
    EXPECT_EQ(grant.windows, std::vector<std::string>{"main"}) << key;
  }
  EXPECT_EQ(by_namespace, (std::map<std::string, int>{{"app", 8},
                                                      {"event", 4},
                                                      {"image", 5},
                                                      {"menu", 22},
                                                      {"notification", 16},
                                                      {"path", 8},
                                                      {"process", 1},
                                                      {"resources", 1},
                                                      {"tray", 12},
                                                      {"updater", 4},
                                                      {"webview", 4},
                                                      {"window", 28}}));
}

TEST(MainWindowCapability, AnswersPagesWithTheShellsTexts) {
  const webview_shell::PermissionAuthority authority(context().main_window_capability);
  struct Case {
    std::string command;
    std::string window;
    bool local;
    std::string error;  // empty: allowed
  };
  // The rows vary the command, the window and whether the page is local. The same
  // "plugin:event|listen" passes for "main" on a local page, but not for "other" or for a page
  // that is not local. The last two rows show that names match exactly: a trailing space or a
  // capital letter is enough for a refusal, and the text repeats the name as it was given.
  const std::vector<Case> cases = {
      {"plugin:event|listen", "main", true, ""},
      {"plugin:event|unlisten", "main", true, ""},
      {"plugin:updater|download_and_install", "main", true, ""},
      {"plugin:resources|close", "main", true, ""},
      {"plugin:process|restart", "main", true, ""},
      {"plugin:window|title", "main", true, ""},
      // The program's own commands need no grant on the application's own pages.
      {"engine_state", "main", true, ""},
      {"rest_request", "main", true, ""},
      {"plugin:event|listen", "other", true, "Command plugin:event|listen not allowed by ACL"},
      {"plugin:event|listen", "main", false, "Command plugin:event|listen not allowed by ACL"},
      {"engine_state", "main", false, "Command engine_state not allowed by ACL"},
      {"plugin:process|exit", "main", true, "Command plugin:process|exit not allowed by ACL"},
      {"plugin:dialog|open", "main", true, "Command plugin:dialog|open not allowed by ACL"},
      {"plugin:dialog|save", "main", true, "Command plugin:dialog|save not allowed by ACL"},
      {"plugin:window|set_title", "main", true, "Command plugin:window|set_title not allowed by ACL"},
      {"plugin:window|set_size", "main", true, "Command plugin:window|set_size not allowed by ACL"},
      {"plugin:window|close", "main", true, "Command plugin:window|close not allowed by ACL"},
      {"plugin:webview|create_webview_window", "main", true,
       "Command plugin:webview|create_webview_window not allowed by ACL"},
      {"plugin:webview|clear_all_browsing_data", "main", true,
       "Command plugin:webview|clear_all_browsing_data not allowed by ACL"},
      {"plugin:app|set_app_theme", "main", true, "Command plugin:app|set_app_theme not allowed by ACL"},
      {"plugin:event|listen ", "main", true, "Command plugin:event|listen  not allowed by ACL"},
      {"plugin:Event|listen", "main", true, "Command plugin:Event|listen not allowed by ACL"},
  };
  for (const auto& c : cases) {
    auto checked = authority.check(c.command, c.window, c.local);
    // An allowed command is turned into an empty text, so one comparison covers both outcomes and
    // the exact wording.
    EXPECT_EQ(checked ? std::string() : checked.error(), c.error) << c.command << " from " << c.window;
  }
  // This wording does not mention the ACL, so an unknown command can be told from a refused one.
  EXPECT_EQ(webview_shell::not_found_text("plugin:window|title"), "Command plugin:window|title not found");
}

// Gathers six bits per character and gives out a byte whenever at least eight are waiting. For
// "Yw==" the values 24 and 48 make 1584 in twelve bits; shifted right by the four left over, that
// is 99, the letter "c". The text must be plain base64 without line breaks, as characters are not
// checked.
std::string base64_decoded(std::string_view text) {
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned bits = 0;
  int count = 0;
  for (char c : text) {
    // Padding ends the data; the bits still waiting are only filler and are dropped.
    if (c == '=') break;
    // Bits already given out are pushed upwards and finally off the top, which is well defined for
    // an unsigned number, so they need no clearing; the mask below keeps them out of the next
    // byte.
    bits = (bits << 6) | static_cast<unsigned>(alphabet.find(c));
    if ((count += 6) >= 8) out += static_cast<char>((bits >> (count -= 8)) & 0xff);
  }
  return out;
}

TEST(ShellConfig, HoldsTheIdentityTheWindowAndTheBuildSettings) {
  // Held in a variable because config refers into it; a reference into a temporary's member
  // reached through a call chain is easily left dangling.
  const AppContext built = context();
  const ShellConfig& config = built.config;
  EXPECT_EQ(config.identity.product_name, "Quelt");
  EXPECT_EQ(config.identity.version, "0.2.0");
  EXPECT_EQ(config.identity.identifier, "app.quelt.client");
  EXPECT_EQ(config.bridge_global, "__QUELT_SHELL__");
  // Has to stop the test on failure, since the first window is read right after it.
  ASSERT_EQ(config.windows.size(), 1u);
  const auto& main = config.windows[0];
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.url, "index.html");
  EXPECT_EQ(main.title, "Quelt");
  EXPECT_EQ(main.width, 1180.0);
  EXPECT_EQ(main.height, 760.0);
  EXPECT_EQ(main.min_width, 380.0);
  EXPECT_EQ(main.min_height, 480.0);
  EXPECT_EQ(config.build.dev_url, "http://localhost:5173/");
  EXPECT_EQ(config.build.frontend_dist, "../frontend/build");
  EXPECT_EQ(config.bundle_icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                           "icons/128x128@2x.png", "icons/icon.png",
                                                           "icons/icon.icns", "icons/icon.ico"}));
  // The expected address comes from a build definition, so the test follows the endpoint this
  // build was configured with.
  EXPECT_EQ(config.updater.endpoints, std::vector<std::string>{QUELT_TEST_UPDATER_ENDPOINT});
  EXPECT_TRUE(check_updater_endpoint(config.updater.endpoints.at(0))) << "the default endpoint is https";
  // The signature tool's public-key file: a comment line and the key line.
  EXPECT_EQ(config.updater.pubkey.size(), 152u);
  // 152 characters are 38 groups of four, so the decoded file has 112 to 114 bytes, depending on
  // the padding.
  const std::string key_file = base64_decoded(config.updater.pubkey);
  EXPECT_TRUE(key_file.starts_with("untrusted comment: minisign public key ")) << key_file;
  // Both lines must end with a line break; a file cut short before the last one would count 1.
  EXPECT_EQ(std::count(key_file.begin(), key_file.end(), '\n'), 2);

  EXPECT_EQ(built.package.name, "quelt-desktop");
  // Compared with the configuration instead of a literal, so that the two versions cannot drift
  // apart.
  EXPECT_EQ(built.package.version, config.identity.version);
  EXPECT_EQ(built.package.authors, "");
  EXPECT_EQ(built.package.description.size(), 74u);
}

TEST(ShellConfig, DefaultWindowIconIsTheProductIconAt32Pixels) {
  const webview_shell::WindowIcon icon = context().default_window_icon;
  ASSERT_EQ(icon.width, 32);
  ASSERT_EQ(icon.height, 32);
  // 32 x 32 pixels of four bytes each. It must hold before alpha is called, which indexes without
  // a check.
  ASSERT_EQ(icon.rgba.size(), 4096u);
  // Alpha is the last of a pixel's four bytes, with rows stored one after another: (16, 4) is
  // pixel 4 * 32 + 16 = 144, so its alpha is byte 144 * 4 + 3 = 579.
  auto alpha = [&](int x, int y) { return icon.rgba[static_cast<std::size_t>((y * 32 + x) * 4 + 3)]; };
  // Rounded corners are clear, the middle is drawn.
  EXPECT_EQ(alpha(0, 0), 0);
  EXPECT_EQ(alpha(31, 31), 0);
  // These two points lie near the top and the left edge but halfway along it, away from the
  // rounded corners; swapping x and y turns one into the other.
  EXPECT_EQ(alpha(16, 4), 255);
  EXPECT_EQ(alpha(4, 16), 255);
}

TEST(UpdaterEndpoint, OnlyHttpsIsAccepted) {
  const std::string refusal = "The configured updater endpoint must use a secure protocol like `https`.";
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://updates.example.org/latest.json", true},
      {"HTTPS://updates.example.org/latest.json", true},
      {"http://updates.example.org/latest.json", false},
      {"http://127.0.0.1:8080/latest.json", false},
      {"https:updates.example.org", false},
      {"https://", false},
      {"ftp://updates.example.org/latest.json", false},
      {"", false},
  };
  for (const auto& [url, secure] : cases) {
    auto checked = check_updater_endpoint(url);
    EXPECT_EQ(checked.has_value(), secure) << url;
    // There is an error text to read only when the check failed.
    if (!checked) {
      EXPECT_EQ(checked.error(), refusal);
    }
  }
}

TEST(FrontendAssets, EmbedsTheFrontEndsBuildOutput) {
  const AppContext built = context();
  const EmbeddedAssets& assets = *built.assets;
  const FrontendAssets& tables = assets.tables();
  for (std::string_view path : {"/index.html", "/version.json", "/_app/version.json"}) {
    EXPECT_NE(assets.find(path), nullptr) << path;
  }
  // Counted from the file names, to be compared with the number of script hashes after the loop.
  std::size_t scripts = 0;
  for (std::size_t i = 0; i < tables.files.size(); ++i) {
    const auto& file = tables.files[i];
    if (i > 0) {
      // The lookup is a binary search, so an unsorted table would hide files that are in it. The
      // strict comparison also rules out a path that appears twice.
      EXPECT_LT(tables.files[i - 1].path, file.path);
    }
    EXPECT_TRUE(file.path.starts_with("/")) << file.path;
    // Decompresses every embedded file. An empty result means that the path was not found, the
    // data did not decode, or its length differs from the table's.
    auto bytes = assets.get(file.path);
    ASSERT_TRUE(bytes.has_value()) << file.path;
    EXPECT_EQ(bytes->size(), file.size) << file.path;
    if (file.path.ends_with(".js")) ++scripts;
  }
  EXPECT_EQ(tables.script_hashes.size(), scripts);
  for (std::string_view hash : tables.script_hashes) {
    // The opening quote and "sha256-" are 8 characters, the base64 of a 32-byte digest is 44, and
    // the closing quote makes 53. As 32 bytes leave two over after ten groups of three, the digest
    // ends in exactly one "=".
    EXPECT_EQ(hash.size(), 53u);
    EXPECT_TRUE(hash.starts_with("'sha256-") && hash.ends_with("='")) << hash;
  }
  // The front end must carry the same version as the shell's configuration, which another test
  // holds to the same literal.
  EXPECT_NE(assets.get("/version.json")->find("\"version\":\"0.2.0\""), std::string::npos);
  std::cout << "embedded front end: " << tables.files.size() << " files, " << assets.compressed_size()
            << " compressed bytes, " << tables.script_hashes.size() << " script hashes\n";
  // Puts the size into the test report as well, where it can be compared between builds.
  RecordProperty("compressed_bytes", std::to_string(assets.compressed_size()));
}

}  // namespace
}  // namespace quelt::host
