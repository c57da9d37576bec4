// External links leave the application for the user's browser.

#include <sys/stat.h>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <quelt/process/private_files.hpp>
#include <webview_shell/platform.hpp>

#include "glib_string.hpp"
#include "gobject_ref.hpp"

namespace webview_shell {

namespace {
// In the browser's process, between fork and exec.
void take_umask(gpointer mask) { ::umask(*static_cast<const mode_t*>(mask)); }
}  // namespace

void open_in_system_browser(const std::string& uri) {
  // The browser is the user's own program: it starts with the session's umask, not the one that
  // keeps this program's files private. Only its own process gets it; the umask of this one,
  // whose other threads go on creating files, stays as it is.
  const std::optional<mode_t> session = quelt::core::session_umask();
  GError* error = nullptr;
  if (session) {
    GlibString scheme(g_uri_parse_scheme(uri.c_str()));
    auto handler = GObjectRef<GAppInfo>::adopt(scheme ? g_app_info_get_default_for_uri_scheme(scheme.get()) : nullptr);
    if (handler && G_IS_DESKTOP_APP_INFO(handler.get())) {
      mode_t mask = *session;
      GList uris{const_cast<char*>(uri.c_str()), nullptr, nullptr};
      if (!g_desktop_app_info_launch_uris_as_manager(G_DESKTOP_APP_INFO(handler.get()), &uris, nullptr,
                                                     G_SPAWN_SEARCH_PATH, &take_umask, &mask, nullptr, nullptr,
                                                     &error)) {
        g_clear_error(&error);
      }
      return;
    }
  }
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) g_clear_error(&error);
}

}  // namespace webview_shell
