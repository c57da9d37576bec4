#pragma once

// The bits of a double and back (the browser build's library has no std::bit_cast).

#include <cstdint>
#include <cstring>

namespace quelt::core::json_detail {

inline std::uint64_t bits_of(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

}  // namespace quelt::core::json_detail
