#pragma once

// A shell plugin answers the commands "plugin:<name>|<command>".

#include <string_view>

#include <webview_shell/invoke.hpp>
#include <webview_shell/result.hpp>

namespace webview_shell {

class App;

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;
  // Runs on the main thread in registration order, before the application's setup hook.
  virtual Result<void> setup(App&) { return {}; }
  // Runs on the main thread. Returns false when the plugin has no such command; otherwise it
  // has taken the call and answers it, now or later.
  virtual bool invoke(App& app, std::string_view command, Invoke& call) = 0;
};

}  // namespace webview_shell
