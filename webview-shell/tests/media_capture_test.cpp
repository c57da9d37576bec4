/*
 * Runs a table of page addresses and capture requests through allow_capture, with one custom
 * scheme and one local http origin registered as the application's own. A row is allowed when the
 * address belongs to these and the request is for audio alone.
 */
#include <gtest/gtest.h>

#include "media_capture.hpp"

namespace webview_shell {
namespace {

TEST(MediaCapture, MicrophoneForTheAppsOwnPagesOnly) {
  LocalOrigins app_pages;
  app_pages.add_scheme("app");
  app_pages.add_origin("http://localhost:5173/");
  // The flags are audio, video and display, in that order.
  const CaptureRequest audio{true, false, false};
  struct Case {
    const char* uri;
    CaptureRequest request;
    bool allowed;
  };
  // The port counts, so 5174 is refused beside 5173. Audio asked for together with video or
  // display is refused whole, not narrowed to audio.
  const Case cases[] = {
      {"app://localhost/", audio, true},
      {"APP://localhost/channels?x=1", audio, true},
      {"http://localhost:5173/", audio, true},
      {"http://localhost:5174/", audio, false},
      {"https://example.com/", audio, false},
      {"quelt-media://localhost/a-1", audio, false},
      {"about:blank", audio, false},
      {"", audio, false},
      {"app://localhost/", {false, true, false}, false},
      {"app://localhost/", {true, true, false}, false},
      {"app://localhost/", {false, false, true}, false},
      {"app://localhost/", {true, false, true}, false},
      {"app://localhost/", {false, false, false}, false},
  };
  for (const auto& [uri, request, allowed] : cases) {
    EXPECT_EQ(allow_capture(uri, request, app_pages), allowed)
        << uri << " audio " << request.audio << " video " << request.video << " display " << request.display;
  }
}

}  // namespace
}  // namespace webview_shell
