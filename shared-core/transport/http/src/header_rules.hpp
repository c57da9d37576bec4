#pragma once

// The syntax rules the client holds requests to (tokens are quelt/base/ascii.hpp's), and the form
// encoding of query pairs.

#include <string>
#include <string_view>

#include <quelt/base/ascii.hpp>

namespace quelt::core {

// No control character but tab (0x00-0x08, 0x0A-0x1F, 0x7F); bytes from 0x80 up pass.
bool is_header_value(std::string_view text);
// application/x-www-form-urlencoded: letters, digits and *-._ stay, a blank becomes "+", every
// other byte %XX.
std::string form_encode(std::string_view text);

}  // namespace quelt::core
