#pragma once

// The script every top-frame page gets at document start: window.<global> with invoke,
// listen and fileSourceUrl, the global named by the hosting program. Its messages carry a
// per-run key that frames of other origins cannot read, and that the page's own scripts cannot
// reach by replacing globals: the key stays in the script's closure, and the functions it uses
// are taken when it is installed. Replies and events come back through
// __WEBVIEW_SHELL_DISPATCH__.

#include <map>
#include <string>
#include <string_view>

namespace webview_shell {

inline constexpr const char* bridge_handler_name = "webviewShell";

struct BridgeSettings {
  std::string global;
  std::string key;
  // Scheme -> URL prefix of the loopback entry point that serves it.
  std::map<std::string, std::string> loopback_bases;
};

std::string bridge_script(const BridgeSettings& settings);

// A name a page can write as window.<name>: ASCII letters, digits, "_" and "$", not starting
// with a digit.
bool is_page_global_name(std::string_view name);

// The body of the function the shell calls, with the arguments kind ("reply" or "event"),
// id (call id or event name), ok and data (JSON text, or the error text of a failed call).
inline constexpr const char* bridge_dispatch_call =
    "if (window.__WEBVIEW_SHELL_DISPATCH__) window.__WEBVIEW_SHELL_DISPATCH__(kind, id, ok, data);";

}  // namespace webview_shell
