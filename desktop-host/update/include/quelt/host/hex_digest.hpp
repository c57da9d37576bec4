#pragma once

#include <span>
#include <string>

namespace quelt::host {

// Appends two lower-case hexadecimal digits per byte, most significant first, to `out`.
void hex_digest(std::span<const unsigned char> bytes, std::string& out);

}  // namespace quelt::host
