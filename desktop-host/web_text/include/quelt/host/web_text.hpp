#pragma once

// A rule over the texts of HTTP headers that the shell's services share.

#include <string_view>

namespace quelt::host {

// Each byte is a tab or visible ASCII (0x20-0x7E); the empty text is one.
bool is_visible_header_value(std::string_view value);

}  // namespace quelt::host
