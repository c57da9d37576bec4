// The setup hook and the release at exit without a window: the states the hook installs, an
// engine that does not answer its Disconnect holding the exit for no longer than the limit, and
// the process ending while a request of the engine is still held by the server.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <quelt/host/invoke_handler.hpp>
#include <quelt/testing/loopback_server.hpp>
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

// Whatever runs once the process is ending says so.
struct TornDown {
  ~TornDown() { std::fputs("torn down\n", stderr); }
};
TornDown torn_down;

// In the child: the program's state over a connected engine whose sync's first request the
// server holds, then the end of the process as the program ends it.
[[noreturn]] void end_while_a_request_is_held(const std::filesystem::path& home) {
  std::atexit([] { std::fputs("exit handler ran\n", stderr); });
  std::mutex mutex;
  std::condition_variable changed;
  bool held = false;
  // Never destroyed, and its held connection never answered: the process ends first.
  auto* server = new core::testing::LoopbackServer([&](const core::testing::ReceivedRequest& request) {
    if (request.request_line().find("/sync/heads") == std::string::npos) return core::testing::http_reply(404, "Not Found");
    std::unique_lock lock(mutex);
    held = true;
    changed.notify_all();
    changed.wait(lock, [] { return false; });
    return core::testing::http_reply(503, "Service Unavailable");
  });
  auto* app = new FakeApp;
  static const FixedEnvironment environment;
  const AppFolders folders{home / "config", home / "data", home / "local"};
  if (!setup_app(folders, environment, NotificationSettings{})(*app)) std::_Exit(2);
  webview_shell::InvokeHandler handler = invoke_handler(CommandContext{"0.2.0", folders, &environment});
  Outcome connected;
  webview_shell::Invoke call{
      {"engine_connect",
       R"({"token":"t","userId":"u-alice","serverUrl":")" + server->url("") + R"(","channelsJson":"[]"})", "main"},
      webview_shell::InvokeResponder("engine_connect", [&connected](bool ok, std::string text) {
        {
          std::lock_guard lock(connected.mutex);
          connected.answer = std::pair{ok, std::move(text)};
        }
        connected.answered.notify_all();
      })};
  if (!handler(*app, call) || !connected.wait().first) std::_Exit(3);
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return held; });
  }
  end_process(*app, 7);
}

TEST(EndProcessDeathTest, EndsWithTheLoopsCodeOnceTheStoreIsClosedAndRunsNothingAfter) {
  // Other tests of the program leave threads behind; the child runs this test alone, in the
  // parent's folder.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  constexpr const char* shared_home = "QUELT_END_PROCESS_TEST_HOME";
  std::optional<core::testing::TemporaryFolder> own;
  if (!std::getenv(shared_home)) {
    own.emplace();
    ::setenv(shared_home, own->path().c_str(), 1);
  }
  const std::filesystem::path home = std::getenv(shared_home);
  EXPECT_EXIT(end_while_a_request_is_held(home), ::testing::ExitedWithCode(7),
              ::testing::AllOf(::testing::Not(::testing::HasSubstr("torn down")),
                               ::testing::Not(::testing::HasSubstr("exit handler ran"))));
  ::unsetenv(shared_home);
  // A store closed whole leaves no write-ahead log beside it.
  std::optional<std::filesystem::path> store;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home)) {
    if (entry.path().filename() == "quelt-u-alice.sqlite") store = entry.path();
  }
  ASSERT_TRUE(store) << "the engine never opened its store";
  EXPECT_FALSE(std::filesystem::exists(store->string() + "-wal")) << "the store was left open";
}

}  // namespace
}  // namespace quelt::host
