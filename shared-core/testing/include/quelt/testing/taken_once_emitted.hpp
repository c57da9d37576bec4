#pragma once

// The fakes' page, which takes every event at once: the three-argument emit of an application
// without a window is its plain emit followed by `taken`, which is not called when the emission
// failed.

#include <functional>
#include <utility>

namespace quelt::core::testing {

template <typename Emitted>
Emitted taken_once_emitted(Emitted emitted, const std::function<void()>& taken) {
  if (emitted && taken) taken();
  return emitted;
}

}  // namespace quelt::core::testing
