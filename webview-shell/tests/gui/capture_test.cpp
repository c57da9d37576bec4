// Capture permissions as pages meet them (over the web view's stand-in devices): the
// application's own page gets the microphone and nothing else; a page of another origin in
// the window gets nothing.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "page_harness.hpp"

namespace webview_shell {
namespace {

// How each request ends: "granted" and the kinds of the tracks, or the error's name.
constexpr const char* asking_script = R"JS(
async function ask(constraints) {
  try {
    const stream = await navigator.mediaDevices.getUserMedia(constraints);
    const kinds = stream.getTracks().map((track) => track.kind).join(',');
    stream.getTracks().forEach((track) => track.stop());
    return 'granted ' + kinds;
  } catch (e) {
    return e.name;
  }
}
)JS";

std::string page(const char* body) {
  return std::string("<!doctype html><html><meta charset=\"utf-8\"><body><script>") + asking_script + body +
         "</script></body></html>";
}

TEST(Capture, MicrophoneForTheAppsOwnPageOnly) {
  // The app's page asks, then hands its findings to a page of another origin, which asks too
  // and reports both.
  const std::string app_page = page(R"JS(
(async () => {
  const app = { audio: await ask({ audio: true }), video: await ask({ video: true }),
                both: await ask({ audio: true, video: true }) };
  location.href = 'other-test://localhost/page.html#' + encodeURIComponent(JSON.stringify(app));
})();
)JS");
  const std::string other_page = page(R"JS(
(async () => {
  const app = JSON.parse(decodeURIComponent(location.hash.slice(1)));
  await window.__QUELT_SHELL__.invoke('report', { app, other: await ask({ audio: true }) });
})();
)JS");
  AppBuilder builder;
  builder.async_uri_scheme("other-test", [other_page](App&, SchemeRequest, SchemeResponder responder) {
    responder.respond(SchemeResponse{200, {{"content-type", "text/html"}}, other_page});
  });
  auto config = testing::page_config({{"/index.html", app_page}});
  config.windows.front().mock_capture_devices = true;
  auto run = testing::run_pages(builder, std::move(config));
  ASSERT_EQ(run.exit_code, 0) << run.error;
  auto report = nlohmann::json::parse(run.report);
  EXPECT_EQ(report["app"]["audio"], "granted audio") << report;
  EXPECT_EQ(report["app"]["video"], "NotAllowedError") << report;
  EXPECT_EQ(report["app"]["both"], "NotAllowedError") << report;
  EXPECT_EQ(report["other"], "NotAllowedError") << report;
}

}  // namespace
}  // namespace webview_shell
