#pragma once

// A test that needs what only some machines give (another account, the right to mount) skips
// where that is missing, but not on CI (the CI variable set): CI's machine is set up to run every
// test, so there a missing tool or right fails the test instead of passing it unseen.
//
//   if (!disk.mounted()) QUELT_SKIP_OUTSIDE_CI() << "cannot mount a tmpfs here: " << disk.error();

#include <gtest/gtest.h>

#include <cstdlib>

namespace quelt::core::testing {

inline bool running_on_ci() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && *ci != '\0';
}

}  // namespace quelt::core::testing

#define QUELT_SKIP_OUTSIDE_CI()                                                                        \
  return GTEST_MESSAGE_(                                                                               \
      ::quelt::core::testing::running_on_ci() ? "On CI every test must run; this one could not:" : "", \
      ::quelt::core::testing::running_on_ci() ? ::testing::TestPartResult::kFatalFailure               \
                                              : ::testing::TestPartResult::kSkip)
