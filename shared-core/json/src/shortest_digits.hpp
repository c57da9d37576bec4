#pragma once

// The shortest digits that read back to a finite, positive double, choosing the nearer last
// digit. Natively by the standard library; the browser build, whose library has no floating
// to_chars, generates them exactly over big integers.

namespace quelt::core::json_detail {

struct Digits {
  char text[20];
  int count = 0;
  int point = 0;  // the value is 0.text * 10^point
};

Digits shortest_digits(double value);

// The same digits generated exactly over big integers: the browser build's shortest_digits, and
// natively what the oracle test checks against the standard library.
Digits exact_shortest_digits(double value);

}  // namespace quelt::core::json_detail
