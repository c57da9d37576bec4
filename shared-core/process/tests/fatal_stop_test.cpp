/*
 * Checks that a fatal stop writes exactly its text and a newline to stderr, then exits with 101.
 */
#include <quelt/process/fatal_stop.hpp>

#include <gtest/gtest.h>

namespace quelt::core {
namespace {

TEST(FatalStop, WritesTheTextAndExitsWith101) {
  EXPECT_EXIT(fatal_stop("QUELT_EXTRA_CA_FILE: no certificate"), ::testing::ExitedWithCode(101),
              "^QUELT_EXTRA_CA_FILE: no certificate\n$");
}

}  // namespace
}  // namespace quelt::core
