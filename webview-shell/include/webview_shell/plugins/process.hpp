#pragma once

// "process": "restart" starts the program again, "exit" ends it with {"code": n}.

#include <memory>

#include <webview_shell/plugin.hpp>

namespace webview_shell {

std::unique_ptr<Plugin> process_plugin();

}  // namespace webview_shell
