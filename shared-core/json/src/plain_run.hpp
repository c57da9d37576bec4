#pragma once

// The eight-bytes-at-a-time scan over the plain run of a text that the reader and the writer
// share: it stops at the quote, the backslash, a control character and, when asked, at every
// non-ASCII byte.

#include <bit>
#include <cstdint>
#include <cstring>

namespace quelt::core::json_detail {

// Skips eight bytes at a time to the first byte that ends the plain run, or to fewer than
// eight bytes before the end (the caller looks at those one by one). A chunk's lowest flagged
// byte is always a true stop: the tricks below can flag bytes wrongly only above a true one.
static_assert(std::endian::native == std::endian::little, "chunks are read least significant byte first");
inline const char* skip_plain_run(const char* at, const char* end, bool stop_at_non_ascii) {
  constexpr std::uint64_t ones = 0x0101010101010101u;
  constexpr std::uint64_t highs = 0x8080808080808080u;
  const auto has_zero = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
  while (end - at >= 8) {
    std::uint64_t chunk = 0;
    std::memcpy(&chunk, at, sizeof chunk);
    const std::uint64_t controls = (chunk - ones * 0x20) & ~chunk & highs;
    std::uint64_t stops = has_zero(chunk ^ (ones * '"')) | has_zero(chunk ^ (ones * '\\')) | controls;
    if (stop_at_non_ascii) stops |= chunk & highs;
    if (stops != 0) return at + std::countr_zero(stops) / 8;
    at += 8;
  }
  return at;
}

}  // namespace quelt::core::json_detail
