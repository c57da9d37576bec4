// The setup hook and the release at exit without a window: the states the hook installs, and
// an engine that does not answer its Disconnect holding the exit for no longer than the limit.

#include <gtest/gtest.h>

#include <chrono>
#include <quelt/host/engine_handle.hpp>
#include <quelt/host/media_token.hpp>
#include <quelt/host/server_url.hpp>
#include <quelt/host/setup_app.hpp>
#include <quelt/host/shell_app_handle.hpp>
#include <quelt/testing/temporary_folder.hpp>

#include "fake_app.hpp"

namespace quelt::host {
namespace {

using namespace std::chrono_literals;

TEST(ReleaseEngine, ASilentEngineHoldsTheExitNoLongerThanTheLimit) {
  core::testing::TemporaryFolder home;
  FakeApp app;
  const FixedEnvironment environment;
  // The engine's queue is the test's, and nobody serves it.
  auto [sender, receiver] = unbounded_channel<EngineCommand>();
  ASSERT_TRUE(app.state().manage(std::make_shared<EngineHandle>(std::move(sender))));
  ASSERT_TRUE(setup_app(AppFolders{home.path() / "config", home.path() / "data", home.path() / "local"}, environment,
                        NotificationSettings{})(app));
  // The hook's own engine handle did not replace the test's; its application handles are in.
  std::shared_ptr<ShellAppHandle> handle = app.state().get<ShellAppHandle>();
  ASSERT_TRUE(handle);
  EXPECT_EQ(app.state().get<AppHandle>(), std::static_pointer_cast<AppHandle>(handle));
  EXPECT_TRUE(app.state().get<ServerUrl>());
  EXPECT_TRUE(app.state().get<MediaToken>());
  ASSERT_TRUE(handle->emit("engine://state", "null"));

  const auto started = std::chrono::steady_clock::now();
  release_engine(app, 300ms);
  const auto held = std::chrono::steady_clock::now() - started;
  EXPECT_GE(held, 300ms);
  EXPECT_LT(held, 5s);
  // The Disconnect was posted, and the handle lets nothing through any more.
  EXPECT_TRUE(receiver.ready());
  EXPECT_FALSE(handle->emit("engine://state", "null"));
  EXPECT_EQ(app.events(), std::vector<std::string>{"engine://state null"});
}

}  // namespace
}  // namespace quelt::host
