#pragma once

// "notification": installs the Notifier as managed state for the application's own code and
// lets permitted pages show a notification.

#include <memory>

#include <webview_shell/notifier.hpp>
#include <webview_shell/plugin.hpp>

namespace webview_shell {

// Without a notifier the plugin uses the desktop's notification service.
std::unique_ptr<Plugin> notification_plugin(std::shared_ptr<Notifier> notifier = nullptr);

}  // namespace webview_shell
