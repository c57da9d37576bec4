/*
 * Implements the app, window and notifier interfaces in memory. FakeShell owns the log and lends
 * it to its window and notifier, which must not be used after the shell is gone. Window requests,
 * emissions and notifications are logged before their failure flag is looked at, so a failed call
 * leaves its line too. Jobs run at once on the caller's thread. A test must put the notifier into
 * state() before the code under test can find it.
 */
#pragma once

// A shell without a platform for the notification code: window "main" (when there is one),
// the application's emissions and the notifier all write to one log, so tests see their order.
// Outcomes are delivered by the test.

#include <webview_shell/app.hpp>
#include <webview_shell/notifier.hpp>
#include <quelt/testing/taken_once_emitted.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quelt::host::testing {

using Log = std::vector<std::string>;

class FakeWindow final : public webview_shell::Window {
 public:
  explicit FakeWindow(Log& log) : log_(log) {}
  const std::string& label() const override { return label_; }
  webview_shell::Result<void> unminimize() override { return record("unminimize"); }
  webview_shell::Result<void> show() override { return record("show"); }
  webview_shell::Result<void> set_focus() override { return record("set_focus"); }
  // Not logged, so the expected logs hold just what the code did and not what it asked. A failing
  // query hides the value of focused.
  webview_shell::Result<bool> is_focused() override {
    if (focus_query_fails) return webview_shell::unexpected(std::string("no answer"));
    return focused;
  }

  bool focused = false;
  bool focus_query_fails = false;
  bool requests_fail = false;

 private:
  // Logs first, then fails if told to: with requests_fail set, "show" is logged and the error
  // reads "show failed".
  webview_shell::Result<void> record(std::string request) {
    log_.push_back(request);
    if (requests_fail) return webview_shell::unexpected(request + " failed");
    return {};
  }
  Log& log_;
  std::string label_ = "main";
};

class FakeNotifier final : public webview_shell::Notifier {
 public:
  explicit FakeNotifier(Log& log) : log_(log) {}
  webview_shell::Result<void> show(const webview_shell::Notification& notification,
                                   std::function<void(webview_shell::NotificationOutcome)> on_outcome) override {
    log_.push_back("notify " + notification.title + " | " + notification.body);
    // A failed show stores neither the notification nor the callback, so the callback is destroyed
    // unheard, as on a real refusal to take it.
    if (show_fails) return webview_shell::unexpected(std::string("no notification server"));
    shown.push_back(notification);
    outcomes.push_back(std::move(on_outcome));
    return {};
  }

  bool show_fails = false;
  std::vector<webview_shell::Notification> shown;
  // Has the same index as shown, since both grow together. Clearing it plays a notifier that drops
  // its notifications without an outcome.
  std::vector<std::function<void(webview_shell::NotificationOutcome)>> outcomes;

 private:
  Log& log_;
};

class FakeShell final : public webview_shell::App {
 public:
  explicit FakeShell(bool with_main_window = true) {
    if (with_main_window) main = std::make_shared<FakeWindow>(log);
    notifier = std::make_shared<FakeNotifier>(log);
  }

  std::shared_ptr<webview_shell::Window> window(std::string_view label) override {
    return label == "main" ? main : nullptr;
  }
  webview_shell::Result<void> emit(std::string_view event, std::string payload_json) override {
    log.push_back("emit " + std::string(event) + " " + payload_json);
    if (emit_fails) return webview_shell::unexpected(std::string("the event loop has ended"));
    return {};
  }
  // Without a page the event is taken at once.
  webview_shell::Result<void> emit(std::string_view event, std::string payload_json,
                                   std::function<void()> taken) override {
    // Goes through the two-argument emit, so it writes the same log line and obeys emit_fails as
    // well.
    return core::testing::taken_once_emitted(emit(event, std::move(payload_json)), taken);
  }
  // The job has finished when post returns, so tests need no loop or waiting.
  void post(std::function<void()> job) override { job(); }
  webview_shell::Result<void> run_on_main(std::function<void()> job) override {
    job();
    return {};
  }
  webview_shell::TaskRuntime& runtime() override { return runtime_; }
  webview_shell::ManagedState& state() override { return state_; }
  const std::filesystem::path& data_dir() const override { return data_dir_; }
  void exit(int) override {}
  void restart() override {}

  // Declared before main and notifier, so it is destroyed after both of them, which refer to it.
  Log log;
  std::shared_ptr<FakeWindow> main;
  std::shared_ptr<FakeNotifier> notifier;  // not managed until a test installs it
  bool emit_fails = false;

 private:
  webview_shell::TaskRuntime runtime_{1};
  webview_shell::ManagedState state_;
  std::filesystem::path data_dir_;
};

}  // namespace quelt::host::testing
