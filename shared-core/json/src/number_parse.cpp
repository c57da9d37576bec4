// Correctly rounded decimal -> double, by fast_float (Eisel-Lemire, with an exact big-integer
// fallback for the rare close cases), on the significand and exponent written back as text.

#include <quelt/json/json_number.hpp>

#include <fast_float/fast_float.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace quelt::core {

std::optional<double> decimal_to_double(std::string_view digits, std::int64_t exponent, bool negative) {
  while (!digits.empty() && digits.front() == '0') digits.remove_prefix(1);
  while (!digits.empty() && digits.back() == '0') {
    digits.remove_suffix(1);
    ++exponent;
  }
  if (digits.empty()) return negative ? -0.0 : 0.0;
  // Quick bounds: the value lies in [10^(n+e-1), 10^(n+e)).
  const auto magnitude = static_cast<std::int64_t>(digits.size()) + exponent;
  if (magnitude > 310) return std::nullopt;
  if (magnitude < -330) return negative ? -0.0 : 0.0;

  // "-digits" "e" exponent; most numbers fit on the stack.
  char short_text[64];
  std::string long_text;
  char* text = short_text;
  const std::size_t room = digits.size() + 24;
  if (room > sizeof short_text) {
    long_text.resize(room);
    text = long_text.data();
  }
  char* end = text;
  if (negative) *end++ = '-';
  end = std::copy(digits.begin(), digits.end(), end);
  *end++ = 'e';
  end = std::to_chars(end, text + room, exponent).ptr;

  double value = 0;
  const fast_float::from_chars_result read = fast_float::from_chars(text, end, value);
  if (read.ec != std::errc() || read.ptr != end || std::isinf(value)) return std::nullopt;
  return value;
}

}  // namespace quelt::core
