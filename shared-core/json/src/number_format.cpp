// Shortest round-trip text of a double: its shortest digits laid out as this system writes
// numbers.

#include "shortest_digits.hpp"

#include <quelt/json/json_number.hpp>

#include <cmath>
#include <string>
#include <string_view>

namespace quelt::core {

namespace {

void append_exponent(std::string& out, int exponent) {
  out.push_back('e');
  if (exponent < 0) {
    out.push_back('-');
    exponent = -exponent;
  }
  char buffer[4];
  int size = 0;
  do {
    buffer[size++] = static_cast<char>('0' + exponent % 10);
    exponent /= 10;
  } while (exponent != 0);
  while (size > 0) out.push_back(buffer[--size]);
}

}  // namespace

void append_shortest_double(std::string& out, double value) {
  if (std::signbit(value)) out.push_back('-');
  if (value == 0) {
    out.append("0.0");
    return;
  }
  const json_detail::Digits digits = json_detail::shortest_digits(std::fabs(value));
  const int count = digits.count;
  const int point = digits.point;
  const std::string_view text(digits.text, static_cast<std::size_t>(count));
  if (count <= point && point <= 16) {
    // A whole number: 1200.0
    out.append(text);
    out.append(static_cast<std::size_t>(point - count), '0');
    out.append(".0");
  } else if (0 < point && point <= 16) {
    // 12.34
    out.append(text.substr(0, static_cast<std::size_t>(point)));
    out.push_back('.');
    out.append(text.substr(static_cast<std::size_t>(point)));
  } else if (-5 < point && point <= 0) {
    // 0.001234
    out.append("0.");
    out.append(static_cast<std::size_t>(-point), '0');
    out.append(text);
  } else {
    // 1e300, 1.234e-7
    out.push_back(text[0]);
    if (count > 1) {
      out.push_back('.');
      out.append(text.substr(1));
    }
    append_exponent(out, point - 1);
  }
}

}  // namespace quelt::core
