// External links leave the application for the user's browser.

#include <sys/stat.h>

#include <gio/gio.h>

#include <quelt/process/private_files.hpp>
#include <webview_shell/platform.hpp>

namespace webview_shell {

void open_in_system_browser(const std::string& uri) {
  // The browser is the user's own program: it starts with the session's umask, not the one that
  // keeps this program's files private. The umask is the process's, so for the moment of the
  // launch other threads' new files get the session's mode too; they lie in private folders.
  const std::optional<mode_t> session = quelt::core::session_umask();
  const mode_t own = session ? ::umask(*session) : 0;
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) g_clear_error(&error);
  if (session) ::umask(own);
}

}  // namespace webview_shell
