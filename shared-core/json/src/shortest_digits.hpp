#pragma once

// The shortest digits that read back to a finite, positive double, choosing the nearer last
// digit. Natively by double-conversion; the browser build, which has no build of it, generates
// them exactly over big integers.

namespace quelt::core::json_detail {

struct Digits {
  char text[20];
  int count = 0;
  int point = 0;  // the value is 0.text * 10^point
};

Digits shortest_digits(double value);

}  // namespace quelt::core::json_detail
