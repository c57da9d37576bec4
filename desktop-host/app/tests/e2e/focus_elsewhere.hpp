#pragma once

// Another program's window holding the keyboard focus, for steps that need the program in the
// background. The window tests' X server runs no window manager, so the input focus follows the
// pointer and the program's window counts as focused; a second X client taking the focus
// explicitly is what a user switching to another program looks like to the program.

#include <X11/Xlib.h>

namespace quelt::host::testing {

class FocusElsewhere {
 public:
  // Opens its own connection to DISPLAY, maps a small window and gives it the input focus.
  // taken() is false when the X server could not be reached.
  FocusElsewhere();
  ~FocusElsewhere();
  FocusElsewhere(const FocusElsewhere&) = delete;
  FocusElsewhere& operator=(const FocusElsewhere&) = delete;

  bool taken() const { return taken_; }

 private:
  Display* display_ = nullptr;
  Window window_ = 0;
  bool taken_ = false;
};

}  // namespace quelt::host::testing
