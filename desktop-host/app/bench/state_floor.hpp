#pragma once

// The floor under a realtime frame's way into the page: the engine's current snapshot written as
// the state watcher writes it, carried into the page as an event and parsed there by the bridge,
// with no store work and no screen update (the page's listener only notes the time). Measured in
// the program's own window, so it carries the same snapshot as the frame before it.

#include <webkit2/webkit2.h>

#include <webview_shell/plugin.hpp>

#include <memory>

#include "program_steps.hpp"

namespace quelt::host::bench {

class StateFloor {
 public:
  // A plugin without commands that hands this floor the running application; added to the
  // program's builder before it is built.
  std::unique_ptr<webview_shell::Plugin> probe();

  // Starts noting in the page when the floor's event has been parsed.
  Step<void> listen(WebKitWebView* view);

  // One measurement on the main thread, in milliseconds: from asking the engine for its
  // snapshot to the page's listener holding it parsed.
  Step<double> measure(WebKitWebView* view);

 private:
  std::shared_ptr<webview_shell::App*> app_ = std::make_shared<webview_shell::App*>(nullptr);
};

}  // namespace quelt::host::bench
