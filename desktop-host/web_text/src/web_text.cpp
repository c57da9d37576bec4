/*
 * Tests a text byte by byte; the first byte outside the allowed set decides the answer.
 */
#include <quelt/host/web_text.hpp>

#include <algorithm>

namespace quelt::host {

bool is_visible_header_value(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte == '\t' || (byte >= 0x20 && byte <= 0x7E);
  });
}

}  // namespace quelt::host
