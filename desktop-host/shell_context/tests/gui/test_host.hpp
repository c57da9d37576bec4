#pragma once

// A test host: composes the web-view shell with this build's generated context as the
// program does (plugins in the program's order, the context's application), with stand-ins
// for what later parts of the program provide (its commands, the updater), and looks at the
// window and into its page from the main loop.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <webview_shell/app_builder.hpp>

namespace quelt::host::testing {

struct HostRun {
  std::string error;  // building or running failed
  int exit_code = -1;
};

// Builds the application and runs probe on the main thread once the window exists; the run
// ends when probe returns (or after a minute, exit code 124). Every page of the run, from the
// first load on, records its console errors, uncaught errors and policy violations in
// window.__hostTest ({ errors: [], violations: [] }).
HostRun run_host(const std::function<void(webview_shell::Application&)>& probe);

// The shell's one top-level window, and the web view inside it.
GtkWindow* main_gtk_window();
WebKitWebView* main_web_view();

// Runs the main loop for a while, or until the condition holds (false when it did not in time:
// a wait whose result is not looked at would let a test go on without what it waited for).
void spin(unsigned milliseconds);
[[nodiscard]] bool spin_until(const std::function<bool()>& condition, unsigned timeout_ms);

// Runs an async function body in the page and gives the text it resolves with (or
// "error: ..." when it throws).
std::string page_eval(WebKitWebView* view, const std::string& body);

}  // namespace quelt::host::testing
