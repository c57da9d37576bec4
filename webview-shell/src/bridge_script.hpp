#pragma once

// The script every top-frame page gets at document start: window.__QUELT_SHELL__ with
// invoke, listen and fileSourceUrl. Its messages carry a per-run key that frames of other
// origins cannot read; replies and events come back through __QUELT_SHELL_DISPATCH__.

#include <map>
#include <string>

namespace webview_shell {

inline constexpr const char* bridge_handler_name = "webviewShell";

struct BridgeSettings {
  std::string key;
  // Scheme -> URL prefix of the loopback entry point that serves it.
  std::map<std::string, std::string> loopback_bases;
};

std::string bridge_script(const BridgeSettings& settings);

// The body of the function the shell calls, with the arguments kind ("reply" or "event"),
// id (call id or event name), ok and data (JSON text, or the error text of a failed call).
inline constexpr const char* bridge_dispatch_call =
    "if (window.__QUELT_SHELL_DISPATCH__) window.__QUELT_SHELL_DISPATCH__(kind, id, ok, data);";

}  // namespace webview_shell
