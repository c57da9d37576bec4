#pragma once

#include <string>
#include <string_view>

namespace webview_shell {

// Plain text made safe for a notification server that reads markup: &, <, >, " and '
// become entities, so the text shows as written.
std::string escape_markup(std::string_view text);

}  // namespace webview_shell
