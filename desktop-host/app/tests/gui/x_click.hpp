// A click through the X server, for the window tests that need the page to see the user's own.
#pragma once

#include <webkit2/webkit2.h>

namespace quelt::host::testing {

// Presses and releases the left button at (x, y) of the web view through the X server (XTest),
// as the user's mouse would: the page sees a trusted click.
void click_at(WebKitWebView* view, int x, int y);

}  // namespace quelt::host::testing
