// The start-up's HTTP client is the one the shell's requests share: the page's first requests
// at a start find it built instead of building one of their own while the page waits.

#include <gtest/gtest.h>

#include <quelt/host/http_at_start.hpp>
#include <quelt/host/invoke_handler.hpp>
#include <quelt/host/media_scheme.hpp>
#include <quelt/host/media_token.hpp>
#include <quelt/host/server_url.hpp>
#include <quelt/testing/loopback_server.hpp>
#include <quelt/testing/temporary_folder.hpp>
#include <quelt/testing/threads_named.hpp>

#include "fake_app.hpp"

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quelt::host {
namespace {

using core::testing::threads_named;

// Each HTTP client runs a thread of that name while it lives.
constexpr const char* client_thread = "quelt-http";
// Only a hang reaches this.
constexpr auto hang = std::chrono::seconds(20);

TEST(HttpAtStart, TheShellsRequestsUseTheClientBuiltAtTheStart) {
  // Each engine thread has a client of its own. Under CTest this test runs in a process of its
  // own; run whole, the binary has engine threads of earlier tests that end after them (the
  // setup hook's, let go of at once): they are awaited, the limit only catches one that never
  // ends.
  for (int i = 0; i < 1000 && threads_named("quelt-engine") > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(threads_named("quelt-engine"), 0);
  prepare_http_at_start();
  ASSERT_EQ(threads_named(client_thread), 1) << "the start-up's client did not stay";

  // The server counts the clients while each request is in flight.
  std::mutex mutex;
  std::vector<std::string> seen;
  core::testing::LoopbackServer server([&](const core::testing::ReceivedRequest& request) {
    std::lock_guard lock(mutex);
    seen.push_back(request.request_line() + " with " + std::to_string(threads_named(client_thread)));
    return core::testing::http_reply(404, "Not Found", "");
  });
  core::testing::TemporaryFolder folder;
  FixedEnvironment environment;
  FakeApp app;
  app.state().manage(std::make_shared<ServerUrl>(server.url("")));
  auto token = std::make_shared<MediaToken>();
  token->set("t");
  app.state().manage(token);
  webview_shell::InvokeHandler commands = invoke_handler(
      CommandContext{"0.2.0", AppFolders{folder.path() / "config", folder.path(), folder.path()}, &environment});
  webview_shell::AsyncSchemeHandler media = media_protocol_handler();

  const std::shared_ptr<Outcome> rest =
      send_command(commands, app, "rest_request", R"({"request":{"method":"GET","path":"/x","headers":[]}})");
  ASSERT_TRUE(rest->wait_for(hang)) << "no answer to the request";
  EXPECT_TRUE(rest->wait().first);

  const std::shared_ptr<Outcome> picture = get_from_scheme(media, app, "quelt-media://localhost/a1");
  ASSERT_TRUE(picture->wait_for(hang)) << "no answer from the media scheme";
  // The server has no such attachment: its refusal comes back as a bad gateway, with no bytes.
  EXPECT_EQ(picture->status, 502);
  EXPECT_EQ(picture->wait().second, "");

  std::lock_guard lock(mutex);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], "GET /x HTTP/1.1 with 1");
  EXPECT_NE(seen[1].find(" with 1"), std::string::npos) << seen[1];
}

}  // namespace
}  // namespace quelt::host
