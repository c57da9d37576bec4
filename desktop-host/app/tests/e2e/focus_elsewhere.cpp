#include "focus_elsewhere.hpp"

namespace quelt::host::testing {

FocusElsewhere::FocusElsewhere() : display_(XOpenDisplay(nullptr)) {
  if (!display_) return;
  const Window root = DefaultRootWindow(display_);
  window_ = XCreateSimpleWindow(display_, root, 0, 0, 200, 100, 0, 0, 0);
  XSelectInput(display_, window_, StructureNotifyMask);
  XMapRaised(display_, window_);
  // Focus can only go to a viewable window, so wait until the server has mapped it.
  XEvent event;
  do XWindowEvent(display_, window_, StructureNotifyMask, &event);
  while (event.type != MapNotify);
  XSetInputFocus(display_, window_, RevertToPointerRoot, CurrentTime);
  XSync(display_, False);
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display_, &focus, &revert);
  taken_ = focus == window_;
}

FocusElsewhere::~FocusElsewhere() {
  if (!display_) return;
  // Closing the connection destroys the window; the focus reverts to the pointer root.
  XCloseDisplay(display_);
}

}  // namespace quelt::host::testing
