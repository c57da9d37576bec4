/*
 * Turns bytes into base64 text and back, using one alphabet for both directions. Encoding takes
 * three bytes to four symbols and pads what is left over. Decoding checks the symbols, then their
 * count, then the padding, and only then gathers bits, so that loop can look symbols up unchecked.
 * This order also decides which error a text with several faults gets.
 */
#include <quelt/host/base64.hpp>

#include <array>
#include <cstdint>

namespace quelt::host {

namespace {
constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Symbol values run from 0 to 63, so this marker cannot be mistaken for one.
constexpr std::uint8_t not_a_symbol = 0xFF;

constexpr std::array<std::uint8_t, 256> symbol_values = [] {
  std::array<std::uint8_t, 256> values{};
  values.fill(not_a_symbol);
  for (std::size_t i = 0; i < alphabet.size(); ++i)
    values[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
  return values;
}();

std::string symbol_error(std::string_view what, unsigned char byte, std::size_t offset) {
  return std::string(what) + " " + std::to_string(byte) + ", offset " + std::to_string(offset) + ".";
}
}  // namespace

void base64_encode(std::string& out, std::string_view bytes) {
  // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  out.reserve(out.size() + (bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // The casts through unsigned char keep bytes above 0x7F from being sign-extended over their
    // neighbours.
    const std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                                static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                                static_cast<unsigned char>(bytes[i + 2]);
    out.push_back(alphabet[group >> 18]);
    out.push_back(alphabet[(group >> 12) & 63]);
    out.push_back(alphabet[(group >> 6) & 63]);
    out.push_back(alphabet[group & 63]);
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 0) return;
  // The absent bytes count as zero bits: "f" gives 0x660000, whose first two sextets are 25 and
  // 32, hence "Zg==".
  std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
  if (rest == 2) group |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
  out.push_back(alphabet[group >> 18]);
  out.push_back(alphabet[(group >> 12) & 63]);
  out.push_back(rest == 2 ? alphabet[(group >> 6) & 63] : '=');
  out.push_back('=');
}

std::string base64_encode(std::string_view bytes) {
  std::string out;
  base64_encode(out, bytes);
  return out;
}

core::Result<std::string, std::string> base64_decode(std::string_view text) {
  // The symbols end at the first "="; only padding may follow it.
  const std::size_t symbols = std::min(text.find('='), text.size());
  for (std::size_t i = 0; i < symbols; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (symbol_values[byte] == not_a_symbol) return core::unexpected(symbol_error("Invalid symbol", byte, i));
  }
  for (std::size_t i = symbols; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte != '=') return core::unexpected(symbol_error("Invalid symbol", byte, i));
  }
  // One symbol beyond a whole group carries only six bits: no byte can be made.
  if (symbols % 4 == 1) return core::unexpected("Invalid input length: " + std::to_string(symbols));
  const std::size_t padding = text.size() - symbols;
  // Two symbols need 2 and three need 1; the outer remainder turns the 4 of a whole group into 0.
  const std::size_t expected_padding = (4 - symbols % 4) % 4;
  if (padding != expected_padding) return core::unexpected(std::string("Invalid padding"));

  std::string out;
  out.reserve(symbols / 4 * 3 + 2);
  std::uint32_t bits = 0;
  int held = 0;
  for (std::size_t i = 0; i < symbols; ++i) {
    // `held` counts the low bits not yet written; older bits are left to shift out at the top. For
    // "Zg==", 25 and 32 make 1632 with 12 bits held, 1632 >> 4 is 102 ("f"), and 4 bits remain.
    bits = bits << 6 | symbol_values[static_cast<unsigned char>(text[i])];
    held += 6;
    if (held >= 8) {
      held -= 8;
      out.push_back(static_cast<char>((bits >> held) & 0xFF));
    }
  }
  // Leftover bits must be zero, or two texts would decode to the same bytes. "Zh==" leaves 1633,
  // whose low four bits are 1, so "h" at offset 1 is refused.
  if (held > 0 && (bits & ((1U << held) - 1)) != 0) {
    const std::size_t last = symbols - 1;
    return core::unexpected(symbol_error("Invalid last symbol", static_cast<unsigned char>(text[last]), last));
  }
  return out;
}

}  // namespace quelt::host
