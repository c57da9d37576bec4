// Signing in inside the desktop window: the front end's own sign-in screen sends its calls
// through the REST proxy, which gives a native client its refresh token in the reply body.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <quelt/testing/fake_server_process.hpp>
#include <webview_shell/app_builder.hpp>

#include "program_page.hpp"

namespace quelt::host {
namespace {

TEST(SignInWindow, TheSignInScreenSignsInThroughTheRestProxy) {
  auto server = core::testing::FakeServerProcess::start();
  ASSERT_TRUE(server) << server.error();
  const std::string script = std::string(testing::sign_in_helpers) + R"JS(
    await signIn('alice@example.test', 'alice-password');
    await until(() => localStorage.getItem('quelt.auth'));
    const stored = JSON.parse(localStorage.getItem('quelt.auth') ?? 'null');
    return JSON.stringify({ user: stored && stored.user, refresh: !!(stored && stored.refresh_token) });
  )JS";
  auto run = testing::run_program_page((*server)->url(), script);
  ASSERT_TRUE(run) << run.error();
  auto found = nlohmann::json::parse(*run, nullptr, false);
  ASSERT_TRUE(found.is_object()) << *run;
  ASSERT_TRUE(found["user"].is_object()) << *run;
  EXPECT_EQ(found["user"]["id"], "u-alice");
  EXPECT_TRUE(found["refresh"].get<bool>()) << "the native client keeps its refresh token: " << *run;

  // The server saw the sign-in as the shell's client.
  auto log = (*server)->request("GET", "/__test/requests");
  ASSERT_TRUE(log);
  EXPECT_NE(log->body.find("/auth/login"), std::string::npos) << log->body;
}

}  // namespace
}  // namespace quelt::host
