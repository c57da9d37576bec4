// The thread that builds the generated context: its context comes back whole, and a creation
// that fails stops the program with one line and exit code 101.

#include <gtest/gtest.h>

#include <new>
#include <quelt/host/frontend_assets.hpp>

#include "context_thread.hpp"

namespace quelt::host {
namespace {

void failing_build(std::optional<AppContext>&, FrontendAssets) { throw std::bad_alloc(); }
void empty_build(std::optional<AppContext>&, FrontendAssets) {}

TEST(ContextThread, GivesTheContextBuiltOnItsThread) {
  const AppContext context = build_context_on_its_thread(embedded_frontend_assets());
  EXPECT_FALSE(context.package.version.empty());
  EXPECT_FALSE(context.config.identity.identifier.empty());
}

TEST(ContextThreadDeathTest, AFailedCreationStopsTheProgramWith101) {
  // Other tests of the program leave threads behind.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (ContextBuilder build : {failing_build, empty_build}) {
    EXPECT_EXIT(build_context_on_its_thread(embedded_frontend_assets(), build), ::testing::ExitedWithCode(101),
                "^the generated context failed during its creation\n$");
  }
}

}  // namespace
}  // namespace quelt::host
