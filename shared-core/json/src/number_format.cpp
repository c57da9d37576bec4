// Shortest round-trip text of a double: its shortest digits laid out as this system writes
// numbers.

#include "number_format.hpp"

#include "json_output.hpp"
#include "shortest_digits.hpp"

#include <quelt/json/json_number.hpp>

#include <cmath>
#include <cstring>
#include <string>

namespace quelt::core {

namespace json_detail {

namespace {

// Writes no plus sign and no leading zeros: -7 gives "e-7" and 300 gives "e300".
char* put_exponent(char* at, int exponent) {
  *at++ = 'e';
  if (exponent < 0) {
    *at++ = '-';
    exponent = -exponent;
  }
  if (exponent >= 100) *at++ = static_cast<char>('0' + exponent / 100);
  if (exponent >= 10) *at++ = static_cast<char>('0' + exponent / 10 % 10);
  *at++ = static_cast<char>('0' + exponent % 10);
  return at;
}

char* put_zeros(char* at, int count) {
  std::memset(at, '0', static_cast<std::size_t>(count));
  return at + count;
}

}  // namespace

char* put_shortest_double(char* at, double value) {
  // signbit, unlike a comparison with zero, also sees the sign of -0.0, which comes out as "-0.0".
  if (std::signbit(value)) *at++ = '-';
  if (value == 0) {
    std::memcpy(at, "0.0", 3);
    return at + 3;
  }
  const Digits digits = shortest_digits(std::fabs(value));
  const int count = digits.count;
  const int point = digits.point;
  const auto size = static_cast<std::size_t>(count);
  // The value is 0.digits * 10^point, so 1200 has the digits "12" and point 4 and gets two zeros.
  // The limit of 16 writes 1e15 out in full and leaves 1e16, with point 17, to the exponent form.
  if (count <= point && point <= 16) {
    // A whole number: 1200.0
    copy_short(at, digits.text, size);
    at = put_zeros(at + count, point - count);
    std::memcpy(at, ".0", 2);
    return at + 2;
  }
  if (0 < point && point <= 16) {
    // 12.34
    const auto whole = static_cast<std::size_t>(point);
    copy_short(at, digits.text, whole);
    at[point] = '.';
    copy_short(at + point + 1, digits.text + point, size - whole);
    return at + count + 1;
  }
  // 0.001234 has point -2, hence two zeros after "0.". 0.00001, with point -4, still fits here;
  // 0.000001 becomes "1e-6".
  if (-5 < point && point <= 0) {
    // 0.001234
    std::memcpy(at, "0.", 2);
    at = put_zeros(at + 2, -point);
    copy_short(at, digits.text, size);
    return at + count;
  }
  // 1e300, 1.234e-7
  *at++ = digits.text[0];
  if (count > 1) {
    *at++ = '.';
    copy_short(at, digits.text + 1, size - 1);
    at += count - 1;
  }
  // The digits are counted as 0.ddd but written as d.ddd, so the exponent is one less than point.
  return put_exponent(at, point - 1);
}

}  // namespace json_detail

void append_shortest_double(std::string& out, double value) {
  char text[json_detail::shortest_double_room];
  out.append(text, static_cast<std::size_t>(json_detail::put_shortest_double(text, value) - text));
}

}  // namespace quelt::core
