#pragma once

// Which capture requests a page may have granted: the microphone alone, and only for the
// application's own pages. Cameras, screens and every other page are refused, so a page that
// slipped into the window cannot listen in.

#include <string_view>

#include "origin.hpp"

namespace webview_shell {

// The devices a page asks to capture from.
struct CaptureRequest {
  bool audio = false;
  bool video = false;
  bool display = false;
};

// page_uri: the address of the page that asks; app_pages: the application's own origins
// (without the schemes that only serve media).
bool allow_capture(std::string_view page_uri, const CaptureRequest& request, const LocalOrigins& app_pages);

}  // namespace webview_shell
