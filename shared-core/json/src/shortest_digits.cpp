#include "shortest_digits.hpp"

#include "json_output.hpp"

#include <charconv>
#include <cstddef>

namespace quelt::core::json_detail {

// The standard library's shortest text in scientific form ("d.ddde±xx": the digits, then the
// power of the first) holds the digits; it is written by Ryu, twice as fast here as the other
// shortest-digit libraries at hand.
Digits shortest_digits(double value) {
  char text[32];
  const char* const end = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific).ptr;
  // The exponent has its sign and two or three digits.
  const char* const e = end[-4] == 'e' ? end - 4 : end - 5;
  Digits digits;
  digits.text[0] = text[0];
  digits.count = 1;
  if (e != text + 1) {
    const auto rest = static_cast<std::size_t>(e - (text + 2));
    copy_short(digits.text + 1, text + 2, rest);
    digits.count += static_cast<int>(rest);
  }
  int exponent = 0;
  for (const char* digit = e + 2; digit != end; ++digit) exponent = exponent * 10 + (*digit - '0');
  digits.point = (e[1] == '-' ? -exponent : exponent) + 1;
  return digits;
}

}  // namespace quelt::core::json_detail
