/*
 * Fills temporary folders with entries named like those of a graphics device folder and checks
 * which of them has_gpu_render_node accepts.
 */
#include "gpu_rendering.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <quelt/testing/temporary_folder.hpp>

namespace webview_shell {
namespace {

TEST(GpuRendering, OnlyARenderNodeCounts) {
  struct Case {
    std::vector<std::string> entries;
    bool render_node;
  };
  const std::vector<Case> cases = {
      {{"card0", "renderD128"}, true},
      {{"renderD129"}, true},
      {{"card0"}, false},  // a display controller without rendering (as some virtual machines have)
      {{}, false},
  };
  for (const Case& c : cases) {
    quelt::core::testing::TemporaryFolder dri;
    // Creates an empty regular file, so a match rests on the entry's name and not on a real
    // device.
    for (const std::string& entry : c.entries) std::ofstream(dri.path() / entry) << "";
    EXPECT_EQ(has_gpu_render_node(dri.path()), c.render_node) << testing::PrintToString(c.entries);
  }
  quelt::core::testing::TemporaryFolder none;
  // A folder that doesn't exist counts as having no render node.
  EXPECT_FALSE(has_gpu_render_node(none.path() / "missing"));
}

}  // namespace
}  // namespace webview_shell
