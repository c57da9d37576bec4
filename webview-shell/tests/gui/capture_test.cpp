// Capture permissions as pages meet them (over the web view's stand-in devices): the
// application's own page gets the microphone and nothing else. No page of another origin can
// hold the window (the bridge tests); the decision for one is in the capture table.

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
  const std::string app_page = page(R"JS(
(async () => {
  const app = { audio: await ask({ audio: true }), video: await ask({ video: true }),
                both: await ask({ audio: true, video: true }) };
  await window.__QUELT_SHELL__.invoke('report', { app });
})();
)JS");
  AppBuilder builder;
  auto config = testing::page_config({{"/index.html", app_page}});
  config.windows.front().mock_capture_devices = true;
  auto run = testing::run_pages(builder, std::move(config));
  ASSERT_EQ(run.exit_code, 0) << run.error;
  auto report = nlohmann::json::parse(run.report);
  EXPECT_EQ(report["app"]["audio"], "granted audio") << report;
  EXPECT_EQ(report["app"]["video"], "NotAllowedError") << report;
  EXPECT_EQ(report["app"]["both"], "NotAllowedError") << report;
}

}  // namespace
}  // namespace webview_shell
