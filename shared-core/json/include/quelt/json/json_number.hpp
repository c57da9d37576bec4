#pragma once

// JSON numbers: how a read number is held, the shortest round-trip text of a double and the
// correctly rounded reading of decimal text. Neither depends on the locale (the desktop's
// toolkit changes it at start-up), nor, in the browser build, whose library has none, on
// floating to_chars/from_chars.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quelt::core {

// A number as read: an integer without fraction or exponent that fits is held exactly,
// every other number (negative zero included) as a double.
struct JsonNumber {
  enum class Kind : std::uint8_t { unsigned_integer, signed_integer, floating };
  Kind kind = Kind::unsigned_integer;
  std::uint64_t unsigned_value = 0;  // Kind::unsigned_integer
  std::int64_t signed_value = 0;     // Kind::signed_integer, always negative
  double float_value = 0;            // Kind::floating

  friend bool operator==(const JsonNumber&, const JsonNumber&) = default;
};

// Appends the shortest decimal text that reads back to the same double: "1.0", "0.1",
// "123.456", "1e300", "-1.5e-7". Not-finite values are not numbers in JSON; callers decide.
void append_shortest_double(std::string& out, double value);

// The correctly rounded double of decimal text: an optional minus, digits, an optional
// fraction and an optional exponent ("-0012.50e-3"), as a JSON number is written. None when
// the value is beyond the double range or the text is not such a number; values below the
// range read as zero.
std::optional<double> decimal_to_double(std::string_view text);

}  // namespace quelt::core
