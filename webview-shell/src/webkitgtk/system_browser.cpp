// External links leave the application for the user's browser.

#include <gio/gio.h>

#include <webview_shell/platform.hpp>

namespace webview_shell {

void open_in_system_browser(const std::string& uri) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) g_clear_error(&error);
}

}  // namespace webview_shell
