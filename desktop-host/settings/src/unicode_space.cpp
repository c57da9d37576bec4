/*
 * Trims both ends without copying: the result is a view into the caller's text and is valid only
 * as long as that text. The front is decoded one character at a time; at the back, the start of
 * the last character is found first and then decoded by the same function. Both loops stop at the
 * first character that is not white space or not well formed.
 */
#include <quelt/host/unicode_space.hpp>

#include <cstddef>
#include <cstdint>

namespace quelt::host {

namespace {
bool is_white_space(std::uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::uint8_t byte_at(std::string_view text, std::size_t i) { return static_cast<std::uint8_t>(text[i]); }

// The white-space character that starts at `at`: its length, or 0.
std::size_t space_at(std::string_view text, std::size_t at) {
  const std::uint8_t lead = byte_at(text, at);
  if (lead < 0x80) return is_white_space(lead) ? 1 : 0;
  std::size_t length = lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  // Four-byte characters are turned down unread, because the largest value in is_white_space is
  // 0x3000, which takes three bytes. The size check keeps a character cut off by the end of the
  // text from being read past it.
  if (length == 0 || lead >= 0xF0 || at + length > text.size()) return 0;
  // Strips the length marker from the lead byte. For E3 80 80 this leaves 3, and two shifts by 6
  // make it 0x3000, a white-space character.
  std::uint32_t c = lead & (length == 2 ? 0x1Fu : 0x0Fu);
  for (std::size_t i = 1; i < length; ++i) {
    const std::uint8_t next = byte_at(text, at + i);
    if ((next & 0xC0) != 0x80) return 0;
    c = (c << 6) | (next & 0x3Fu);
  }
  return is_white_space(c) ? length : 0;
}

// The start of the character that ends just before `end`.
std::size_t last_start(std::string_view text, std::size_t end) {
  // Steps back over at most three continuation bytes, as a UTF-8 character has no more than four
  // bytes.
  std::size_t at = end - 1;
  while (at > 0 && end - at < 4 && (byte_at(text, at) & 0xC0) == 0x80) --at;
  return at;
}
}  // namespace

std::string_view trim_unicode_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t length = space_at(text, begin);
    if (length == 0) break;
    begin += length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const std::size_t start = last_start(text, end);
    // The character has to be white space and end exactly at end; a length of 0 stops the loop
    // because start is below end. Stepping back can also land in the part already trimmed: in a
    // space followed by a lone 0x80, begin is 1 and start is 0.
    if (start < begin || start + space_at(text, start) != end) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace quelt::host
