#pragma once

// Routes one IPC call: the permission check first, then a plugin's command or the
// application's own handler; anything no one answers is "not found".

#include <memory>
#include <vector>

#include <webview_shell/app_builder.hpp>
#include <webview_shell/invoke.hpp>
#include <webview_shell/permissions.hpp>
#include <webview_shell/plugin.hpp>

namespace webview_shell {

class Dispatcher {
 public:
  Dispatcher(PermissionAuthority authority, std::vector<std::unique_ptr<Plugin>> plugins, InvokeHandler handler);

  // Runs on the main thread. local: the calling page is on the application's own origin.
  void dispatch(App& app, Invoke call, bool local) const;

  // Plugins in registration order, for their setup.
  const std::vector<std::unique_ptr<Plugin>>& plugins() const { return plugins_; }

 private:
  PermissionAuthority authority_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  InvokeHandler handler_;
};

}  // namespace webview_shell
