// A click through the X server, for the window tests that need the page to see the user's own.
#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string_view>

namespace quelt::host::testing {

// A point of the web view, in its own pixels.
struct ClickPoint {
  int x = 0;
  int y = 0;
};

// Where a page's answer `{"x": …, "y": …}` (whole numbers) says to click; nullopt when the answer
// holds no such point, as from a page that failed before it could say.
std::optional<ClickPoint> click_point(std::string_view answer);

// Presses and releases the left button at `at` through the X server (XTest), as the user's mouse
// would: the page sees a trusted click.
void click_at(WebKitWebView* view, ClickPoint at);

}  // namespace quelt::host::testing
