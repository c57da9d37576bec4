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

}  // namespace quelt::host
