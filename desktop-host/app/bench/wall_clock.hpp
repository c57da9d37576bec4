#pragma once

// The wall clock in milliseconds since the epoch, the clock that the page's
// performance.timeOrigin + performance.now() also reads: times taken by the bench and by the
// page (another process on the same machine) can be subtracted.

#include <chrono>

namespace quelt::host::bench {

inline double wall_clock_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace quelt::host::bench
