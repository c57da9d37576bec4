// The browser build's library has no floating to_chars: its shortest digits are the exact ones.

#include "shortest_digits.hpp"

namespace quelt::core::json_detail {

Digits shortest_digits(double value) { return exact_shortest_digits(value); }

}  // namespace quelt::core::json_detail
