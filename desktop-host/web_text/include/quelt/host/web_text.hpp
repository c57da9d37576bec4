#pragma once

// Small rules over the texts of URIs and HTTP headers that the shell's services share.

#include <string>
#include <string_view>

namespace quelt::host {

// Every "%XX" with two hexadecimal digits becomes its byte; anything else, a malformed escape
// included, stays as it is.
std::string percent_decode(std::string_view text);

// Each byte is a tab or visible ASCII (0x20-0x7E); the empty text is one.
bool is_visible_header_value(std::string_view value);

}  // namespace quelt::host
