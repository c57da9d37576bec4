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

TEST(HttpAtStart, TheShellsRequestsUseTheClientBuiltAtTheStart) {
  // Engine threads that earlier tests let go of end with clients of their own; the limit only
  // catches one that never ends.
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

  auto rest = std::make_shared<Outcome>();
  webview_shell::Invoke call{{"rest_request", R"({"request":{"method":"GET","path":"/x","headers":[]}})", "main"},
                             webview_shell::InvokeResponder("rest_request", [rest](bool ok, std::string text) {
                               {
                                 std::lock_guard lock(rest->mutex);
                                 rest->answer.emplace(ok, std::move(text));
                               }
                               rest->answered.notify_all();
                             })};
  ASSERT_TRUE(commands(app, call));
  EXPECT_TRUE(rest->wait().first);

  auto picture = std::make_shared<Outcome>();
  media(app, webview_shell::SchemeRequest{"quelt-media://localhost/a1", "GET", {}},
        webview_shell::SchemeResponder([picture](webview_shell::SchemeResponse response) {
          {
            std::lock_guard lock(picture->mutex);
            picture->answer.emplace(true, std::to_string(response.status));
          }
          picture->answered.notify_all();
        }));
  picture->wait();

  std::lock_guard lock(mutex);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], "GET /x HTTP/1.1 with 1");
  EXPECT_NE(seen[1].find(" with 1"), std::string::npos) << seen[1];
}

}  // namespace
}  // namespace quelt::host
