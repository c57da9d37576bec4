// Correctly rounded decimal -> double, by fast_float (Eisel-Lemire, with an exact big-integer
// fallback for the rare close cases), straight from the text.

#include <quelt/json/json_number.hpp>

#include <fast_float/fast_float.h>

#include <cmath>
#include <system_error>

namespace quelt::core {

std::optional<double> decimal_to_double(std::string_view text) {
  const char* const end = text.data() + text.size();
  double value = 0;
  const fast_float::from_chars_result read = fast_float::from_chars(text.data(), end, value);
  if (read.ec != std::errc() || read.ptr != end || std::isinf(value)) return std::nullopt;
  return value;
}

}  // namespace quelt::core
