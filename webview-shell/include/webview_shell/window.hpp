#pragma once

// A window of the application, found by its label. Every call may come from any thread;
// the shell carries it over to the main thread.

#include <string>

#include <webview_shell/result.hpp>

namespace webview_shell {

class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;
  virtual Result<void> unminimize() = 0;
  virtual Result<void> show() = 0;
  virtual Result<void> set_focus() = 0;
  virtual Result<bool> is_focused() = 0;
};

}  // namespace webview_shell
