#pragma once

// The scans over the plain run of a text that the reader and the writer share: they stop at
// the quote, the backslash, a control character and, when asked, at every non-ASCII byte.

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quelt::core::json_detail {

// Skips sixteen (with SSE2) or eight bytes at a time to the first byte that ends the plain
// run, or to fewer than eight bytes before the end (the caller looks at those one by one). A
// chunk's lowest flagged byte is always a true stop: the tricks below can flag bytes wrongly
// only above a true one.
static_assert(std::endian::native == std::endian::little, "chunks are read least significant byte first");
inline const char* skip_plain_run(const char* at, const char* end, bool stop_at_non_ascii) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i last_control = _mm_set1_epi8(0x1F);
  const __m128i space = _mm_set1_epi8(' ');
  while (end - at >= 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    // Signed, every non-ASCII byte is below the space too; unsigned, only the controls are.
    const __m128i low =
        stop_at_non_ascii ? _mm_cmplt_epi8(chunk, space) : _mm_cmpeq_epi8(_mm_min_epu8(chunk, last_control), chunk);
    const __m128i stops =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash)), low);
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(stops));
    if (mask != 0) return at + std::countr_zero(mask);
    at += 16;
  }
#endif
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
