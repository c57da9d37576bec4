#pragma once

// The platform's own services behind their interfaces.

#include <memory>
#include <string>

#include <webview_shell/app.hpp>
#include <webview_shell/notifier.hpp>
#include <webview_shell/save_dialog.hpp>

namespace webview_shell {

// The desktop's notification service, under the program's name.
std::shared_ptr<Notifier> make_system_notifier(App& app);
std::shared_ptr<SaveDialog> make_system_save_dialog(App& app);
// Opens an http or https address in the user's browser.
void open_in_system_browser(const std::string& uri);

}  // namespace webview_shell
