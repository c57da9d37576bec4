#pragma once

// The floor under a realtime frame's way into the page: the engine's current snapshot written as
// the state watcher writes it, carried into the page as an event and parsed there by the bridge,
// with no store work and no screen update (the page's listener only notes the time). Measured in
// the program's own window, so it carries the same snapshot as the frame before it.

#include <webkit2/webkit2.h>

#include "program_steps.hpp"

namespace quelt::host::bench {

// Measured in the program that testing::run_program runs.
class StateFloor {
 public:
  // Starts noting in the page when the floor's event has been parsed.
  Step<void> listen(WebKitWebView* view);

  // One measurement on the main thread, in milliseconds: from asking the engine for its
  // snapshot to the page's listener holding it parsed.
  Step<double> measure(WebKitWebView* view);
};

}  // namespace quelt::host::bench
