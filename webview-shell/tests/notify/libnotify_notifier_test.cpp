// The desktop notification adapter against a private session bus with a fake notification
// server: a click is reported as a click, a dismissal as a dismissal, a body that looks like
// markup reaches the server escaped and a title as written, and a notification's own
// application name is used.

#include <glib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include <webview_shell/platform.hpp>

#include "../fake_app.hpp"
#include "private_notification_bus.hpp"

namespace webview_shell {
namespace {

using namespace std::chrono_literals;

class NotifierTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(
        bus_.start(std::string(WEBVIEW_SHELL_TEST_DIR) + "/notify/fake_notification_server.py", ::testing::TempDir()));
  }

  static void TearDownTestSuite() { bus_.stop(); }

  static std::vector<std::string> log_lines() { return bus_.log_lines(); }

  // Runs the main context until the outcome came, then a little longer to catch a second one.
  static std::vector<NotificationOutcome> outcomes_of(Notifier& notifier, const Notification& notification) {
    auto outcomes = std::make_shared<std::vector<NotificationOutcome>>();
    auto shown = notifier.show(notification, [outcomes](NotificationOutcome outcome) { outcomes->push_back(outcome); });
    EXPECT_TRUE(shown) << shown.error();
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (outcomes->empty() && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, FALSE);
    auto settle = std::chrono::steady_clock::now() + 300ms;
    while (std::chrono::steady_clock::now() < settle) g_main_context_iteration(nullptr, FALSE);
    return *outcomes;
  }

  static inline testing::PrivateNotificationBus bus_;
};

TEST_F(NotifierTest, ClickAndDismissal) {
  testing::FakeApp app;
  auto notifier = make_system_notifier(app);
  EXPECT_EQ(outcomes_of(*notifier, {"click <i>me</i> & \"you\"", "<b>hi</b> & \"bye\"", "app.quelt.client"}),
            std::vector<NotificationOutcome>{NotificationOutcome::clicked});
  EXPECT_EQ(outcomes_of(*notifier, {"dismiss me", "plain"}),
            std::vector<NotificationOutcome>{NotificationOutcome::dismissed});

  auto lines = log_lines();
  ASSERT_EQ(lines.size(), 3u);
  auto clicked = nlohmann::json::parse(lines[1]);
  EXPECT_EQ(clicked["app_name"], "app.quelt.client");
  EXPECT_NE(nlohmann::json::parse(lines[2])["app_name"], "app.quelt.client");
  // The summary is plain text to every server: the title goes as written.
  EXPECT_EQ(clicked["summary"], "click <i>me</i> & \"you\"");
  EXPECT_EQ(clicked["body"], "&lt;b&gt;hi&lt;/b&gt; &amp; &quot;bye&quot;");
  EXPECT_NE(std::find(clicked["actions"].begin(), clicked["actions"].end(), "default"), clicked["actions"].end());
  EXPECT_EQ(nlohmann::json::parse(lines[2])["body"], "plain");
}

}  // namespace
}  // namespace webview_shell
