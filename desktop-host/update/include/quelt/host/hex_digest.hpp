#pragma once

#include <span>
#include <string>
#include <string_view>

namespace quelt::host {

// Appends two lower-case hexadecimal digits per byte, most significant first, to `out`.
void hex_digest(std::span<const unsigned char> bytes, std::string& out);

// Whether `expected`, a digest as a manifest gives it (hexadecimal digits in either case), is
// `computed`, one that hex_digest wrote.
bool same_hex_digest(std::string_view computed, std::string_view expected);

}  // namespace quelt::host
