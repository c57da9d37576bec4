// Signing in inside the desktop window: the front end's own sign-in screen sends its calls
// through the REST proxy, which gives a native client its refresh token in the reply body.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <quelt/testing/fake_server_process.hpp>
#include <webview_shell/app_builder.hpp>

#include "program_page.hpp"
#include "test_host.hpp"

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

// Submits the sign-in form the moment it shows, before the page may have finished its start,
// as a quick user does; every load of the page signs in once.
constexpr const char* eager_sign_in = R"JS(
new MutationObserver((_, observer) => {
  if (!document.getElementById('signin-email') || !document.querySelector('form.form button[type=submit]')) return;
  observer.disconnect();
  submitSignIn('alice@example.test', 'alice-password');
}).observe(document, { childList: true, subtree: true });
)JS";

TEST(SignInWindow, SignsInEveryTimeEvenWhenSubmittedAsTheFormShows) {
  auto server = core::testing::FakeServerProcess::start();
  ASSERT_TRUE(server) << server.error();
  constexpr int sign_ins = 10;
  auto run = testing::run_program(
      (*server)->url(), {},
      [](WebKitWebView* view) {
        const std::string eager = std::string(testing::sign_in_helpers) + eager_sign_in;
        WebKitUserScript* script = webkit_user_script_new(eager.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), script);
        webkit_user_script_unref(script);
        nlohmann::json outcomes = nlohmann::json::array();
        for (int i = 0; i < sign_ins; ++i) {
          // Signed out as far as the page knows: the next load shows the sign-in form. The old
          // document is marked, so that nothing below looks at it instead of the new one.
          testing::page_eval(view, "localStorage.removeItem('quelt.auth'); window.__old = true; return 'ok';");
          webkit_web_view_reload(view);
          if (!testing::spin_until(
                  [view] {
                    return !webkit_web_view_is_loading(view) &&
                           testing::page_eval(view, "return String(window.__old === true);") == "false";
                  },
                  20000)) {
            ADD_FAILURE() << "load " << i + 1 << " of the page did not come";
            break;
          }
          outcomes.push_back(testing::page_eval(view, std::string(testing::sign_in_helpers) + R"JS(
            await until(() => document.querySelector('.rail') || document.querySelector('.error-line'));
            const error = document.querySelector('.error-line');
            return error ? error.textContent.trim() : document.querySelector('.rail') ? 'signed in' : 'nothing shown';
          )JS"));
        }
        return outcomes.dump();
      });
  ASSERT_TRUE(run) << run.error();
  const nlohmann::json expected(std::vector<std::string>(sign_ins, "signed in"));
  EXPECT_EQ(nlohmann::json::parse(*run, nullptr, false), expected) << *run;
}

}  // namespace
}  // namespace quelt::host
