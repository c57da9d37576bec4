/*
 * Writes digest bytes as lowercase hex and compares such text with an expected digest, whose
 * letters may be in either case.
 */
#include <quelt/base/ascii.hpp>
#include <quelt/host/hex_digest.hpp>

namespace quelt::host {

void hex_digest(std::span<const unsigned char> bytes, std::string& out) {
  constexpr char digits[] = "0123456789abcdef";
  out.reserve(out.size() + 2 * bytes.size());
  for (unsigned char byte : bytes) {
    out.push_back(digits[byte >> 4]);
    out.push_back(digits[byte & 0x0f]);
  }
}

// Only `expected` is lowered, so `computed` must already be lowercase, as hex_digest writes it.
bool same_hex_digest(std::string_view computed, std::string_view expected) {
  if (computed.size() != expected.size()) return false;
  for (std::size_t i = 0; i < computed.size(); ++i) {
    if (computed[i] != core::ascii_lower(expected[i])) return false;
  }
  return true;
}

}  // namespace quelt::host
