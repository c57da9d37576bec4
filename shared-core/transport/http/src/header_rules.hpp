#pragma once

// The syntax rules the client holds requests to, and the form encoding of query pairs.

#include <string>
#include <string_view>

namespace quelt::core {

// An RFC 9110 token: letters, digits and !#$%&'*+-.^_`|~, at least one.
bool is_token(std::string_view text);
// No control character but tab (0x00-0x08, 0x0A-0x1F, 0x7F); bytes from 0x80 up pass.
bool is_header_value(std::string_view text);
std::string lower_ascii(std::string_view text);
bool same_header_name(std::string_view a, std::string_view b);
// application/x-www-form-urlencoded: letters, digits and *-._ stay, a blank becomes "+", every
// other byte %XX.
std::string form_encode(std::string_view text);

}  // namespace quelt::core
