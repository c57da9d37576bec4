// On a private session bus with a fake notification server: a notification frame shows a
// desktop notification through the system's notifier, and its click brings the page the
// frame's deep link.

#include <quelt/host/desktop_notifications.hpp>
#include <webview_shell/platform.hpp>

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "fake_shell.hpp"
#include "private_notification_bus.hpp"

namespace quelt::host {
namespace {

using namespace std::chrono_literals;

// The bus is started once for the suite, before a test makes the system notifier, and stopped
// after the last test.
class NotificationBusTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(bus_.start(QUELT_FAKE_NOTIFICATION_SERVER, ::testing::TempDir())); }
  static void TearDownTestSuite() { bus_.stop(); }

  // Runs the main context until the condition holds, then a little longer.
  static void run_main_context_until(const std::function<bool()>& done) {
    // At the deadline the loop just ends, and the expectations after it report what is missing.
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done() && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, FALSE);
    // Leaves time for an unwanted extra event, such as a link from the dismissed notification, to
    // reach the log.
    auto settle = std::chrono::steady_clock::now() + 300ms;
    while (std::chrono::steady_clock::now() < settle) g_main_context_iteration(nullptr, FALSE);
  }

  static inline webview_shell::testing::PrivateNotificationBus bus_;
};

// A failed parse ends this function but not the calling test. The empty sink discards warnings.
void notify(testing::FakeShell& shell, std::string_view frame) {
  auto value = core::parse_json_value(frame);
  ASSERT_TRUE(value);
  notify_incoming_message(shell, NotificationSettings{"app.quelt.client", {}}, *value);
}

TEST_F(NotificationBusTest, ClickEmitsTheDeepLinkDismissalNothing) {
  testing::FakeShell shell;
  // The system's notifier is registered in place of the fake one, so shell.log gets no "notify"
  // lines.
  shell.state().manage(webview_shell::make_system_notifier(shell));
  // The bus log is shared by the suite, so the test counts from the lines already there.
  const std::size_t logged = bus_.log_lines().size();

  notify(shell,
         R"({"type":"notification","kind":"dismiss","author_username":"bot","body":"dismiss me","channel_id":"c0"})");
  notify(
      shell,
      R"({"type":"notification","kind":"mention","author_username":"<bot>","body":"click <here>","channel_id":"c1","message_id":"m1","id":"n1"})");
  // The three window requests come before the emission, so a last line starting with "emit" marks
  // the click as fully handled.
  run_main_context_until([&] { return shell.log.size() >= 3 && shell.log.back().starts_with("emit"); });

  EXPECT_EQ(shell.log,
            (testing::Log{"unminimize", "show", "set_focus",
                          R"(emit engine://deep_link {"channel_id":"c1","message_id":"m1","notification_id":"n1"})"}));
  auto lines = bus_.log_lines();
  ASSERT_EQ(lines.size(), logged + 2);
  auto dismissed = nlohmann::json::parse(lines[logged]);
  auto clicked = nlohmann::json::parse(lines[logged + 1]);
  // The kind "dismiss" has no title tail, so the summary is the isolated name alone.
  EXPECT_EQ(dismissed["summary"], "\u2068@bot\u2069");
  EXPECT_EQ(clicked["summary"], "\u2068@<bot>\u2069 упомянул вас");
  // The body leaves incoming_notification unescaped and arrives escaped, while the angle brackets
  // in the summary above arrive as they are.
  EXPECT_EQ(clicked["body"], "click &lt;here&gt;");
  EXPECT_EQ(clicked["app_name"], "app.quelt.client");
}

}  // namespace
}  // namespace quelt::host
