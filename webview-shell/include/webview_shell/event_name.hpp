#pragma once

#include <string_view>

namespace webview_shell {

// Event names are non-empty and made of ASCII letters, digits, '-', '/', ':' and '_'.
bool is_valid_event_name(std::string_view name);

}  // namespace webview_shell
