/*
 * Grants a capture request only when audio is the sole device asked for and the page's origin is
 * one of the application's.
 */
#include "media_capture.hpp"

namespace webview_shell {

bool allow_capture(std::string_view page_uri, const CaptureRequest& request, const LocalOrigins& app_pages) {
  return request.audio && !request.video && !request.display && app_pages.contains(page_uri);
}

}  // namespace webview_shell
