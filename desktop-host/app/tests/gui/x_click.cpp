/*
 * Reads a click position out of a page's JSON answer, then shifts it by the view window's origin
 * on the screen and sends the X server a pointer motion, a press and a release.
 */
#include "x_click.hpp"

#include <nlohmann/json.hpp>

// Last: X11's headers define macros (None, Status) that other headers' names would meet.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

namespace quelt::host::testing {

std::optional<ClickPoint> click_point(std::string_view answer) {
  // With exceptions turned off, malformed text parses to a discarded value, which is not an object
  // and so ends as nullopt.
  const auto point = nlohmann::json::parse(answer, nullptr, false);
  if (!point.is_object()) return std::nullopt;
  const auto x = point.find("x");
  const auto y = point.find("y");
  if (x == point.end() || y == point.end() || !x->is_number_integer() || !y->is_number_integer()) return std::nullopt;
  return ClickPoint{x->get<int>(), y->get<int>()};
}

void click_at(WebKitWebView* view, ClickPoint at) {
  int left = 0;
  int top = 0;
  gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(view)), &left, &top);
  Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
  // The button events carry no position, so the pointer has to be moved first.
  XTestFakeMotionEvent(display, -1, left + at.x, top + at.y, CurrentTime);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XFlush(display);
}

}  // namespace quelt::host::testing
