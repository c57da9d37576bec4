/*
 * Checks the folder rule over a table of paths that need not exist, then looks up the path of the
 * test program itself.
 */
#include <gtest/gtest.h>

#include <quelt/host/toast_app_id.hpp>

namespace quelt::host {
namespace {

TEST(ToastAppId, TheIdentifierUnlessRunFromABuildTree) {
  struct Case {
    std::optional<std::filesystem::path> executable;
    bool named;
  };
  const Case cases[] = {
      {"/opt/quelt/quelt-desktop", true},
      {"/src/quelt/target/release/quelt-desktop", false},
      {"/src/quelt/target/debug/quelt-desktop", false},
      {"/src/quelt/mytarget/release/quelt-desktop", true},  // the separator before "target" is required
      {"/src/quelt/target/Release/quelt-desktop", true},    // case counts
      {"/src/quelt/target/release/sub/quelt-desktop", true},
      {"quelt-desktop", false},  // no folder
      {std::nullopt, false},
  };
  for (const Case& c : cases) {
    auto id = toast_app_id(c.executable, "app.quelt.client");
    // A row with named false expects none, whether because of a build folder, a missing folder or
    // an unknown path.
    EXPECT_EQ(id, c.named ? std::optional<std::string>("app.quelt.client") : std::nullopt)
        << (c.executable ? c.executable->string() : "none");
  }
  // Stops the test on failure, because the next line dereferences the optional.
  ASSERT_TRUE(running_executable_path().has_value());
  // Holds only while the test binary keeps this name.
  EXPECT_EQ(running_executable_path()->filename(), "host_device_test");
}

}  // namespace
}  // namespace quelt::host
