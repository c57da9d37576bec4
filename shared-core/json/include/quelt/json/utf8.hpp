#pragma once

// UTF-8 checking: one encoded character at a time, shortest forms only, no surrogates,
// nothing above U+10FFFF. Used wherever outside bytes must be text.

#include <cstdint>
#include <cstring>
#include <string_view>

namespace quelt::core {

inline constexpr int utf8_invalid = 0;
inline constexpr int utf8_truncated = -1;

// The length of the character starting at `at` (a non-ASCII byte before `end`), utf8_invalid,
// or utf8_truncated when the input ends inside an otherwise valid character.
inline int utf8_sequence_length(const char* at, const char* end) {
  const auto byte = [at](int i) { return static_cast<unsigned char>(at[i]); };
  const unsigned char lead = byte(0);
  int length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return utf8_invalid;
  }
  for (int i = 1; i < length; ++i) {
    if (at + i == end) return utf8_truncated;
    const unsigned char next = byte(i);
    if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return utf8_invalid;
  }
  return length;
}

// Whether all of `text` is well-formed UTF-8.
inline bool is_utf8(std::string_view text) {
  const char* at = text.data();
  const char* const end = at + text.size();
  while (at != end) {
    // Texts are mostly ASCII: eight bytes at a time while no high bit is set.
    if (end - at >= 8) {
      std::uint64_t word;
      std::memcpy(&word, at, sizeof word);
      if ((word & 0x8080808080808080u) == 0) {
        at += 8;
        continue;
      }
    }
    if (static_cast<unsigned char>(*at) < 0x80) {
      ++at;
      continue;
    }
    const int length = utf8_sequence_length(at, end);
    if (length <= 0) return false;
    at += length;
  }
  return true;
}

}  // namespace quelt::core
