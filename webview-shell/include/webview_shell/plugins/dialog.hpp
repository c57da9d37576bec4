#pragma once

// "dialog": installs the SaveDialog as managed state; the application's own code opens it,
// pages have no dialog commands.

#include <memory>

#include <webview_shell/plugin.hpp>
#include <webview_shell/save_dialog.hpp>

namespace webview_shell {

// Without a dialog the plugin uses the platform's native one.
std::unique_ptr<Plugin> dialog_plugin(std::shared_ptr<SaveDialog> dialog = nullptr);

}  // namespace webview_shell
