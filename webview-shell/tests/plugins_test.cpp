/*
 * Drives the process, updater and notification plugins through their commands, with fakes in place
 * of the app, the updater and the notifier. Commands go through call(), which builds the invoke,
 * hands it to the plugin and leaves the outcome in an Answer: a success flag, and a text holding
 * either the JSON result or the error message. The tests then compare the answer with what the
 * fakes recorded, which also shows that a refused command had no effect.
 */
#include <gtest/gtest.h>

#include <webview_shell/plugins/notification.hpp>
#include <webview_shell/plugins/process.hpp>
#include <webview_shell/plugins/updater.hpp>

#include "fake_app.hpp"

namespace webview_shell {
namespace {

// The responder made here fills the Answer under the command's full name, such as
// "plugin:process|exit", the same name that argument errors quote. A true result from invoke()
// means only that the plugin knows the command: refused arguments still count as handled and show
// up in the Answer. A failed assertion here leaves this helper, not the test that called it.
void call(Plugin& plugin, App& app, const std::string& command, const std::string& args, testing::Answer& answer) {
  Invoke invoke{{"plugin:" + std::string(plugin.name()) + "|" + command, args, "main"},
                answer.responder("plugin:" + std::string(plugin.name()) + "|" + command)};
  ASSERT_TRUE(plugin.invoke(app, command, invoke));
}

TEST(ProcessPlugin, ExitTakesAnIntegerCode) {
  testing::FakeApp app;
  auto plugin = process_plugin();
  testing::Answer bad;
  call(*plugin, app, "exit", R"({"code": 1.5})", bad);
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.text, "invalid args for command plugin:process|exit: `code` must be an integer");
  EXPECT_FALSE(app.exit_code);

  // Codes an int cannot hold are refused, also those one past the signed 64-bit range that
  // would wrap to -1.
  for (const char* args : {R"({"code": 2147483648})", R"({"code": -2147483649})", R"({"code": 18446744073709551615})",
                           R"({"code": "3"})", "{}"}) {
    testing::Answer refused;
    call(*plugin, app, "exit", args, refused);
    EXPECT_EQ(refused.text, "invalid args for command plugin:process|exit: `code` must be an integer") << args;
  }
  // The exit code is still unset after all the refusals, so the next check proves that
  // -2147483648, the lowest 32-bit value, really went through.
  EXPECT_FALSE(app.exit_code);
  testing::Answer lowest;
  call(*plugin, app, "exit", R"({"code": -2147483648})", lowest);
  EXPECT_EQ(app.exit_code, -2147483648);

  testing::Answer good;
  call(*plugin, app, "exit", R"({"code": 3})", good);
  EXPECT_TRUE(good.ok);
  EXPECT_EQ(app.exit_code, 3);

  testing::Answer restart;
  call(*plugin, app, "restart", "{}", restart);
  EXPECT_TRUE(app.restarted);
  // An unknown command makes invoke() return false instead of answering with an error, so this
  // goes around call(), which asserts true.
  Invoke other{{"plugin:process|kill", "{}", "main"}, {}};
  EXPECT_FALSE(plugin->invoke(app, "kill", other));
}

// Calls its callbacks before returning, so the order of events is fixed. The two flags select what
// check() reports, and `fail` wins over `available`.
class FakeUpdater final : public Updater {
 public:
  void check(std::function<void(Result<std::optional<UpdateInfo>>)> done) override {
    if (fail) return done(unexpected(std::string("manifest unreachable")));
    // An empty optional is a success that means no update, distinct from the error above; the page
    // receives it as null.
    if (!available) return done(std::optional<UpdateInfo>());
    done(std::optional<UpdateInfo>(UpdateInfo{"0.3.0", "0.2.0"}));
  }
  void download_and_install(std::function<void(const DownloadEvent&)> on_event,
                            std::function<void(Result<void>)> done) override {
    // Started is sent twice, first without a length and then with 42, so one run carries both
    // forms through the plugin.
    on_event(DownloadStarted{std::nullopt});
    on_event(DownloadProgress{100});
    on_event(DownloadStarted{42});
    on_event(DownloadFinished{});
    done({});
  }
  bool fail = false;
  bool available = true;
};

// An unknown length is written as null and a known length of zero as 0, so a page can tell them
// apart. The largest unsigned 64-bit value must keep every digit, and Finished has no data member
// at all.
TEST(DownloadEventJson, WrittenForms) {
  const std::vector<std::pair<DownloadEvent, std::string_view>> events = {
      {DownloadStarted{std::nullopt}, R"({"event":"Started","data":{"contentLength":null}})"},
      {DownloadStarted{0}, R"({"event":"Started","data":{"contentLength":0}})"},
      {DownloadStarted{1234}, R"({"event":"Started","data":{"contentLength":1234}})"},
      {DownloadStarted{18446744073709551615u}, R"({"event":"Started","data":{"contentLength":18446744073709551615}})"},
      {DownloadProgress{0}, R"({"event":"Progress","data":{"chunkLength":0}})"},
      {DownloadProgress{16384}, R"({"event":"Progress","data":{"chunkLength":16384}})"},
      {DownloadFinished{}, R"({"event":"Finished"})"},
  };
  for (const auto& [event, json] : events) EXPECT_EQ(download_event_json(event), json);
}

TEST(UpdaterPlugin, CheckAndInstallWithProgressEvents) {
  testing::FakeApp app;
  auto updater = std::make_shared<FakeUpdater>();
  auto plugin = updater_plugin(updater);
  // The columns are fail, available, the expected success flag and the expected text.
  const std::tuple<bool, bool, bool, const char*> checks[] = {
      {false, true, true, R"({"currentVersion":"0.2.0","version":"0.3.0"})"},
      {false, false, true, "null"},
      {true, true, false, "manifest unreachable"},
  };
  for (auto [fail, available, ok, text] : checks) {
    updater->fail = fail;
    updater->available = available;
    testing::Answer answer;
    call(*plugin, app, "check", "{}", answer);
    // The answer need not be there when call() returns, so it is waited for before being read.
    answer.wait();
    EXPECT_EQ(answer.ok, ok);
    EXPECT_EQ(answer.text, text);
  }

  testing::Answer bad;
  // The space makes the event name invalid. The exact list compared below holds only events of the
  // valid call, so this one must emit nothing.
  call(*plugin, app, "download_and_install", R"({"onEvent": "bad name"})", bad);
  EXPECT_FALSE(bad.ok);
  testing::Answer installed;
  call(*plugin, app, "download_and_install", R"({"onEvent": "updater://progress/1"})", installed);
  installed.wait();
  EXPECT_TRUE(installed.ok);
  EXPECT_EQ(app.recorded_events(), (std::vector<std::pair<std::string, std::string>>{
                                       {"updater://progress/1", R"({"event":"Started","data":{"contentLength":null}})"},
                                       {"updater://progress/1", R"({"event":"Progress","data":{"chunkLength":100}})"},
                                       {"updater://progress/1", R"({"event":"Started","data":{"contentLength":42}})"},
                                       {"updater://progress/1", R"({"event":"Finished"})"},
                                   }));
}

// Keeps each notification and reports success without calling the outcome callback, which is
// enough for checking what the plugin hands over.
class RecordingNotifier final : public Notifier {
 public:
  Result<void> show(const Notification& notification, std::function<void(NotificationOutcome)>) override {
    shown.push_back(notification);
    return {};
  }
  std::vector<Notification> shown;
};

TEST(NotificationPlugin, ManagesTheNotifierAndShowsForPages) {
  testing::FakeApp app;
  auto notifier = std::make_shared<RecordingNotifier>();
  auto plugin = notification_plugin(notifier);
  ASSERT_TRUE(plugin->setup(app));
  // setup() shares the notifier through the app's state; this compares pointers, so it must be the
  // same object and not a second one.
  EXPECT_EQ(app.state().get<Notifier>(), notifier);

  testing::Answer shown;
  call(*plugin, app, "notify", R"({"options": {"title": "Hi", "body": "there"}})", shown);
  EXPECT_TRUE(shown.ok);
  ASSERT_EQ(notifier->shown.size(), 1u);
  EXPECT_EQ(notifier->shown[0].title, "Hi");
  EXPECT_EQ(notifier->shown[0].body, "there");

  // The title is required. The body may be left out and then becomes empty, but once present it
  // must be text, so even null is refused.
  testing::Answer untitled;
  call(*plugin, app, "notify", R"({"options": {"body": "x"}})", untitled);
  EXPECT_EQ(untitled.text, "invalid args for command plugin:notification|notify: `title` must be text");
  testing::Answer bodiless;
  call(*plugin, app, "notify", R"({"options": {"title": "Only"}})", bodiless);
  EXPECT_TRUE(bodiless.ok);
  ASSERT_EQ(notifier->shown.size(), 2u);
  EXPECT_EQ(notifier->shown[1].body, "");
  // A body that is not text is refused, not thrown out of the reader.
  for (const char* args :
       {R"({"options": {"title": "x", "body": 5}})", R"({"options": {"title": "x", "body": null}})"}) {
    testing::Answer refused;
    call(*plugin, app, "notify", args, refused);
    EXPECT_EQ(refused.text, "invalid args for command plugin:notification|notify: `body` must be text") << args;
  }
  // Still the two from the valid calls: none of the refused ones reached the notifier.
  EXPECT_EQ(notifier->shown.size(), 2u);
  testing::Answer granted;
  call(*plugin, app, "is_permission_granted", "{}", granted);
  EXPECT_EQ(granted.text, "true");
}

}  // namespace
}  // namespace webview_shell
