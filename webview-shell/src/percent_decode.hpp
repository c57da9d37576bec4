#pragma once

// Percent-decoding of URI paths.

#include <string>
#include <string_view>

namespace webview_shell {

// Nothing is decoded when an escape is malformed.
std::string percent_decode(std::string_view text);

}  // namespace webview_shell
