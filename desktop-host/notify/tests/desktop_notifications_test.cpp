// The notification story on a fake shell: when a notification is shown, what each outcome
// does to window "main" and the page, and which warnings failures give.

#include <quelt/host/desktop_notifications.hpp>

#include <gtest/gtest.h>

#include "fake_shell.hpp"

namespace quelt::host {
namespace {

using testing::FakeShell;
using testing::Log;
using webview_shell::NotificationOutcome;

// It has an "id" but no "message_id", which is why the event below carries n1 as notification_id
// and null as message_id.
constexpr std::string_view mention =
    R"({"type":"notification","kind":"mention","author_username":"bot","body":"hi","channel_id":"c1","id":"n1"})";
constexpr std::string_view deep_link_event =
    R"(emit engine://deep_link {"channel_id":"c1","message_id":null,"notification_id":"n1"})";

// A failed parse marks the test as failed but lets it run on with a default value, because gtest's
// ASSERT macros cannot be used in a function that returns a value.
core::JsonValue parsed(std::string_view text) {
  auto value = core::parse_json_value(text);
  EXPECT_TRUE(value) << text;
  return value ? *value : core::JsonValue();
}

// One shell with its settings and the warnings it caused. The sink captures this, so a Story must
// stay where it was built.
struct Story {
  explicit Story(bool with_main_window = true) : shell(with_main_window) {
    // Registered under the interface type, which is the type notify_incoming_message looks up. The
    // test keeps its own handle to the same object in shell.notifier.
    shell.state().manage<webview_shell::Notifier>(shell.notifier);
    settings.diagnostics = [this](const Diagnostic& d) {
      warnings.push_back(std::string(d.target) + ": " + std::string(d.message) + ": " + d.error);
    };
  }
  void notify(std::string_view frame = mention) { notify_incoming_message(shell, settings, parsed(frame)); }
  // Callbacks are numbered in the order the notifications were shown. at() throws for a number
  // that was never shown, which fails the test.
  void outcome(NotificationOutcome outcome, std::size_t which = 0) { shell.notifier->outcomes.at(which)(outcome); }

  // The shell goes first: notifications it drops unheard still warn.
  std::vector<std::string> warnings;
  NotificationSettings settings;
  FakeShell shell;
};

TEST(DesktopNotifications, FocusedMainWindowShowsNothing) {
  Story story;
  story.shell.main->focused = true;
  story.notify();
  EXPECT_EQ(story.shell.log, Log{});
}

// Three ways of not being known as focused: the window says no, the query fails, and there is no
// window. The failed query must not give a warning either.
TEST(DesktopNotifications, ShownUnlessTheMainWindowIsKnownFocused) {
  Story unfocused;
  unfocused.notify();
  Story unanswered;
  unanswered.shell.main->focus_query_fails = true;
  unanswered.notify();
  Story windowless(false);
  windowless.notify();
  for (Story* story : {&unfocused, &unanswered, &windowless}) {
    EXPECT_EQ(story->shell.log, Log{"notify \u2068@bot\u2069 упомянул вас | hi"});
    EXPECT_EQ(story->warnings, std::vector<std::string>{});
  }
}

// The configured app_id reaches the notifier as app_name, and settings left at their default pass
// no name.
TEST(DesktopNotifications, ShownUnderTheApplicationId) {
  Story story;
  story.settings.app_id = "app.quelt.client";
  story.notify();
  Story development;
  development.notify();
  // Stops the test here if nothing was shown, since the next line indexes the first entry.
  ASSERT_EQ(story.shell.notifier->shown.size(), 1u);
  EXPECT_EQ(story.shell.notifier->shown[0].app_name, "app.quelt.client");
  EXPECT_EQ(development.shell.notifier->shown.at(0).app_name, std::nullopt);
}

// The window is raised before the link is emitted, and the shared log proves the order.
TEST(DesktopNotifications, ClickRaisesTheWindowThenEmitsTheTarget) {
  Story story;
  story.notify();
  story.outcome(NotificationOutcome::clicked);
  story.outcome(NotificationOutcome::dismissed);  // one outcome is heard, no more
  story.outcome(NotificationOutcome::clicked);
  EXPECT_EQ(story.shell.log,
            (Log{"notify \u2068@bot\u2069 упомянул вас | hi", "unminimize", "show", "set_focus", std::string(deep_link_event)}));
  EXPECT_EQ(story.warnings, std::vector<std::string>{});
}

// The fake window logs a request before failing it, so the three requests still appear in the
// first log. Without a window just the emission follows the notification.
TEST(DesktopNotifications, FailingWindowRequestsDoNotStopTheLink) {
  Story story;
  story.shell.main->requests_fail = true;
  story.notify();
  story.outcome(NotificationOutcome::clicked);
  Story windowless(false);
  windowless.notify();
  windowless.outcome(NotificationOutcome::clicked);
  EXPECT_EQ(story.shell.log,
            (Log{"notify \u2068@bot\u2069 упомянул вас | hi", "unminimize", "show", "set_focus", std::string(deep_link_event)}));
  EXPECT_EQ(windowless.shell.log, (Log{"notify \u2068@bot\u2069 упомянул вас | hi", std::string(deep_link_event)}));
}

// In the second frame channel_id is the number 3, so the notification is shown but has no target,
// and clicking it neither raises the window nor emits.
TEST(DesktopNotifications, DismissalOrClickWithoutTargetDoesNothing) {
  Story story;
  story.notify();
  story.notify(R"({"type":"notification","body":"no channel","channel_id":3})");
  story.outcome(NotificationOutcome::dismissed, 0);
  story.outcome(NotificationOutcome::clicked, 1);
  EXPECT_EQ(story.shell.log, (Log{"notify \u2068@bot\u2069 упомянул вас | hi", "notify @Quelt | no channel"}));
}

// The second notification is clicked first, so the log must hold b before a. State shared between
// the callbacks would swap the targets or swallow the second click.
TEST(DesktopNotifications, EachToastHasItsOwnOutcome) {
  Story story;
  story.notify(R"({"type":"notification","channel_id":"a"})");
  story.notify(R"({"type":"notification","channel_id":"b"})");
  story.outcome(NotificationOutcome::clicked, 1);
  story.outcome(NotificationOutcome::clicked, 0);
  EXPECT_EQ(story.shell.log,
            (Log{"notify @Quelt | ", "notify @Quelt | ", "unminimize", "show", "set_focus",
                 R"(emit engine://deep_link {"channel_id":"b","message_id":null,"notification_id":null})", "unminimize",
                 "show", "set_focus",
                 R"(emit engine://deep_link {"channel_id":"a","message_id":null,"notification_id":null})"}));
}

// Each story compares the whole list of warnings, so a second warning for the same failure would
// also fail the test.
TEST(DesktopNotifications, FailuresBecomeWarnings) {
  Story not_shown;
  not_shown.shell.notifier->show_fails = true;
  not_shown.notify();
  EXPECT_EQ(
      not_shown.warnings,
      std::vector<std::string>{"quelt_desktop::windows_notify: desktop notification failed: no notification server"});

  Story dropped;
  dropped.notify();
  // Clearing the callbacks releases the last reference to the report, whose destructor then warns
  // before clear() returns.
  dropped.shell.notifier->outcomes.clear();
  EXPECT_EQ(dropped.warnings,
            std::vector<std::string>{"quelt_desktop::windows_notify: desktop notification click was not heard: failed "
                                     "to get notification response: the notification was dropped without an outcome"});

  Story heard;
  heard.notify();
  heard.outcome(NotificationOutcome::dismissed);
  // The same drop stays silent once an outcome was heard, even a dismissal that led to no action.
  heard.shell.notifier->outcomes.clear();
  EXPECT_EQ(heard.warnings, std::vector<std::string>{});

  Story unemitted;
  unemitted.shell.emit_fails = true;
  unemitted.notify();
  unemitted.outcome(NotificationOutcome::clicked);
  EXPECT_EQ(unemitted.warnings,
            std::vector<std::string>{
                "quelt_desktop::deep_link: deep link did not reach the webview: the event loop has ended"});
}

}  // namespace
}  // namespace quelt::host
