#include "shortest_digits.hpp"

#include <double-conversion/double-to-string.h>

namespace quelt::core::json_detail {

Digits shortest_digits(double value) {
  Digits digits;
  bool negative = false;
  static_assert(sizeof digits.text > double_conversion::DoubleToStringConverter::kBase10MaximalLength);
  double_conversion::DoubleToStringConverter::DoubleToAscii(value, double_conversion::DoubleToStringConverter::SHORTEST,
                                                            0, digits.text, sizeof digits.text, &negative,
                                                            &digits.count, &digits.point);
  return digits;
}

}  // namespace quelt::core::json_detail
