/*
 * Turns bytes of unknown encoding into valid UTF-8 and, for names, drops characters by code point.
 * shown_name runs lossy_utf8 first, because its own loop relies on valid input.
 */
#include <quelt/process/lossy_text.hpp>

#include <quelt/json/utf8.hpp>

#include <cstring>

namespace quelt::core {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence at the start of `rest`, or 0.
std::size_t valid_sequence(std::string_view rest) {
  if (static_cast<unsigned char>(rest.front()) < 0x80) return 1;
  const int length = utf8_sequence_length(rest.data(), rest.data() + rest.size());
  return length > 0 ? static_cast<std::size_t>(length) : 0;
}

// Takes one valid sequence. For E2 82 AC the mask 0x7F >> 3 leaves 2 of the first byte, and six
// bits from each later byte give 0x82 and then 0x20AC.
char32_t code_point(std::string_view character) {
  if (character.size() == 1) return static_cast<unsigned char>(character[0]);
  char32_t value = static_cast<unsigned char>(character[0]) & (0x7F >> character.size());
  for (char byte : character.substr(1)) value = (value << 6) | (static_cast<unsigned char>(byte) & 0x3F);
  return value;
}

bool hidden_or_reordering(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || (c >= 0x200B && c <= 0x200F) ||
         (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

}  // namespace

std::string shown_name(std::string_view bytes) {
  const std::string text = lossy_utf8(bytes);
  std::string name;
  name.reserve(text.size());
  std::string_view rest = text;
  while (!rest.empty()) {
    // Length 0 would leave the loop without progress; it cannot occur after lossy_utf8.
    const std::string_view character = rest.substr(0, valid_sequence(rest));  // valid throughout now
    if (!hidden_or_reordering(code_point(character))) name += character;
    rest.remove_prefix(character.size());
  }
  return name;
}

std::string lossy_utf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  while (!bytes.empty()) {
    std::size_t length = valid_sequence(bytes);
    if (length == 0) {
      text.append(replacement);
      // Skips a single byte and tries again from the next, so two stray 0xFF bytes give two
      // replacements and a valid character after them is kept.
      length = 1;
    } else {
      text.append(bytes.substr(0, length));
    }
    bytes.remove_prefix(length);
  }
  return text;
}

std::string os_error_text(int error) {
  return std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")";
}

}  // namespace quelt::core
