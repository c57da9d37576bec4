/*
 * Pins down the small rules by which the shell judges text and addresses: event names, origins and
 * navigation, the envelope of a page's message, color schemes, the name of the page global, and
 * the escaping of script settings and markup. The tables feed each input to the function under
 * test and print the input that failed. The navigation test first fills a LocalOrigins, and that
 * one object then serves both questions asked about each address.
 */
#include <gtest/gtest.h>

#include <webview_shell/app_builder.hpp>
#include <webview_shell/event_name.hpp>

#include "bridge_script.hpp"
#include "color_scheme.hpp"
#include "ipc_message.hpp"
#include "markup.hpp"
#include "origin.hpp"

namespace webview_shell {
namespace {

// The four marks are colon, slash, underscore and hyphen. Letters means ASCII letters, as the
// accented one is refused.
TEST(EventName, LettersDigitsAndFourMarks) {
  for (const char* good : {"engine://state", "android://update-download", "a_b", "A9", "x/y:z-w"}) {
    EXPECT_TRUE(is_valid_event_name(good)) << good;
  }
  for (const char* bad : {"", "engine state", "a.b", "a'b", "é", "a\nb", "a\"b"}) {
    EXPECT_FALSE(is_valid_event_name(bad)) << bad;
  }
}

TEST(Origin, OfUri) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"app://localhost/index.html", "app://localhost"},
      {"APP://LocalHost", "app://localhost"},
      {"http://127.0.0.1:5173/x?y", "http://127.0.0.1:5173"},
      {"https://user@evil.example/", "https://evil.example"},
      {"about:blank", std::nullopt},
      {"data:text/html,hi", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"://nothing", std::nullopt},
      {"1app://x", std::nullopt},
  };
  for (const auto& [uri, origin] : cases) EXPECT_EQ(origin_of(uri), origin) << uri;
}

TEST(Origin, LocalPagesAndNavigation) {
  LocalOrigins local;
  local.add_origin("app://localhost");
  local.add_origin("http://localhost:5173/");
  local.add_scheme("quelt-media");
  struct Case {
    const char* uri;
    bool is_local;
    Navigation navigation;
  };
  const std::string too_long(65, 'a');
  // Local pages load in place, foreign http and https pages go to the outside browser, and the
  // rest is blocked. The about: pages are the exception: allowed although not local.
  // "http:/broken" lacks its second slash and is blocked rather than sent outside.
  const Case cases[] = {
      {"app://localhost/index.html", true, Navigation::allow},
      {"app://localhost.evil/index.html", false, Navigation::block},
      {"app://other/", false, Navigation::block},
      {"http://localhost:5173/channels", true, Navigation::allow},
      {"http://localhost:5174/", false, Navigation::open_external},
      {"quelt-media://localhost/abc", true, Navigation::allow},
      {"https://example.com/page", false, Navigation::open_external},
      {"HTTPS://example.com/", false, Navigation::open_external},
      {"about:blank", false, Navigation::allow},
      {"about:srcdoc", false, Navigation::allow},
      {"data:text/html,<p>x", false, Navigation::block},
      {"javascript:alert(1)", false, Navigation::block},
      {"file:///tmp/x.html", false, Navigation::block},
      {"http:/broken", false, Navigation::block},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(local.contains(c.uri), c.is_local) << c.uri;
    EXPECT_EQ(navigation_policy(c.uri, local), c.navigation) << c.uri;
  }
}

TEST(IpcMessage, Envelope) {
  // The arguments travel as a string that contains JSON, so the envelope parser need not read them
  // and a number as large as 18446744073709551615 keeps its digits.
  auto message =
      parse_ipc_message(R"({"id":"p-1","key":"k","cmd":"engine_sync","args":"{\"n\": 18446744073709551615}"})");
  ASSERT_TRUE(message);
  EXPECT_EQ(message->id, "p-1");
  EXPECT_EQ(message->key, "k");
  EXPECT_EQ(message->command, "engine_sync");
  EXPECT_EQ(message->args_json, "{\"n\": 18446744073709551615}");  // passed on as written
  // Each row breaks one rule: the message must be a complete JSON object, and id and args must be
  // strings, with args present.
  for (const char* bad :
       {"", "[]", "{\"id\":1,\"key\":\"k\",\"cmd\":\"c\",\"args\":\"{}\"}",
        "{\"id\":\"1\",\"key\":\"k\",\"cmd\":\"c\"}", "{\"id\":\"1\",\"key\":\"k\",\"cmd\":\"c\",\"args\":{}}",
        "{\"id\":\"1\",\"key\":\"k\",\"cmd\":\"c\",\"args\":\"{}\"", "null"}) {
    EXPECT_FALSE(parse_ipc_message(bad)) << bad;
  }
}

TEST(BridgeScript, CarriesItsSettingsAsData) {
  // The quote inside the key must come out escaped, or it would end the script's string literal
  // early.
  auto script =
      bridge_script({"__HOST_SHELL__", "k\"ey</script>", {{"quelt-media", "http://127.0.0.1:1/s/quelt-media/"}}});
  EXPECT_NE(script.find(R"(var GLOBAL = "__HOST_SHELL__";)"), std::string::npos);
  EXPECT_NE(script.find(R"(var KEY = "k\"ey</script>";)"), std::string::npos);
  EXPECT_NE(script.find(R"("quelt-media":"http://127.0.0.1:1/s/quelt-media/")"), std::string::npos);
}

TEST(ColorScheme, FirstKnownSchemeDecides) {
  struct Case {
    const char* computed;
    std::optional<bool> dark;
  };
  const std::string too_long(65, 'a');
  // The first known word decides, so "light dark" is light and "my-scheme dark" skips to dark;
  // with no known word the result is false. Nullopt is different: a capital letter, a semicolon or
  // a length of 65 gets the whole text refused, even when "dark" follows as in "x;y dark".
  const Case cases[] = {
      {"dark", true},         {"light", false},        {"normal", false},        {"", false},
      {"dark light", true},   {"light dark", false},   {"only dark", true},      {"dark only", true},
      {"  dark", true},       {"my-scheme dark", true}, {"Dark", std::nullopt}, {"dark;x", std::nullopt},
      {"x;y dark", std::nullopt}, {too_long.c_str(), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(prefers_dark(c.computed), c.dark) << '"' << c.computed << '"';
}

TEST(BridgeScript, PageGlobalNames) {
  for (const char* good : {"__QUELT_SHELL__", "shell", "$bridge", "_", "a9"})
    EXPECT_TRUE(is_page_global_name(good)) << good;
  for (const char* bad : {"", "9a", "a-b", "a.b", "a b", "a'b", "a\"b", "é"})
    EXPECT_FALSE(is_page_global_name(bad)) << bad;
  // The shell has no name of its own for it: the hosting program must give one.
  for (const char* name : {"", "a-b"}) {
    AppBuilder builder;
    builder.page_global(name);
    // A bad name surfaces here, as the error of build(), and the quotes in the message keep an
    // empty name visible.
    auto built = builder.build(AppConfig{});
    ASSERT_FALSE(built) << name;
    EXPECT_EQ(built.error(), "invalid page global name: \"" + std::string(name) + "\"");
  }
}

TEST(Markup, NotificationTextShowsAsWritten) {
  // All five markup characters turn into entities, while the Cyrillic text below passes through
  // unchanged.
  EXPECT_EQ(escape_markup("<b>Tom & \"Jerry\"</b> 'hi'"),
            "&lt;b&gt;Tom &amp; &quot;Jerry&quot;&lt;/b&gt; &apos;hi&apos;");
  EXPECT_EQ(escape_markup("привет"), "привет");
}

}  // namespace
}  // namespace webview_shell
