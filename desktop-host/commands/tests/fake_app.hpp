#pragma once

// The command table's tests without a window: an application whose main thread is the calling
// thread, with a two-thread runtime; one call's answer as it comes, from the command table or a
// scheme; the engine's application handle over the fake application.

#include <quelt/host/app_handle.hpp>
#include <quelt/testing/taken_once_emitted.hpp>
#include <webview_shell/app.hpp>
#include <webview_shell/managed_state.hpp>
#include <webview_shell/task_runtime.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quelt::host {

class FakeApp final : public webview_shell::App {
 public:
  std::shared_ptr<webview_shell::Window> window(std::string_view) override { return nullptr; }
  webview_shell::Result<void> emit(std::string_view event, std::string payload) override {
    std::lock_guard lock(mutex_);
    events_.push_back(std::string(event) + " " + payload);
    return {};
  }
  // Without a page the event is taken at once.
  webview_shell::Result<void> emit(std::string_view event, std::string payload, std::function<void()> taken) override {
    return core::testing::taken_once_emitted(emit(event, std::move(payload)), taken);
  }
  std::vector<std::string> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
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

 private:
  std::mutex mutex_;
  std::vector<std::string> events_;
  webview_shell::ManagedState state_;
  std::filesystem::path data_dir_;
  webview_shell::TaskRuntime runtime_{2};
};

// One call's answer (with a scheme response's status), which may come from a runtime thread.
struct Outcome {
  std::mutex mutex;
  std::condition_variable answered;
  std::optional<std::pair<bool, std::string>> answer;
  std::optional<int> status;  // of a scheme response

  void settle(std::pair<bool, std::string> text, std::optional<int> scheme_status = std::nullopt) {
    {
      std::lock_guard lock(mutex);
      answer = std::move(text);
      status = scheme_status;
    }
    answered.notify_all();
  }
  std::pair<bool, std::string> wait() {
    std::unique_lock lock(mutex);
    answered.wait(lock, [&] { return answer.has_value(); });
    return *answer;
  }
  // Whether it came within `limit`.
  bool wait_for(std::chrono::steady_clock::duration limit) {
    std::unique_lock lock(mutex);
    return answered.wait_for(lock, limit, [&] { return answer.has_value(); });
  }
  bool has_answer() {
    std::lock_guard lock(mutex);
    return answer.has_value();
  }
};

// The command table's answer to a call of `command` from the "main" window, as it comes.
inline std::shared_ptr<Outcome> send_command(const webview_shell::InvokeHandler& handler, webview_shell::App& app,
                                             std::string command, std::string args) {
  auto outcome = std::make_shared<Outcome>();
  webview_shell::Invoke call{{command, std::move(args), "main"},
                             webview_shell::InvokeResponder(command, [outcome](bool ok, std::string text) {
                               outcome->settle({ok, std::move(text)});
                             })};
  EXPECT_TRUE(handler(app, call)) << command;
  return outcome;
}

// The scheme's response to a GET of `uri` (its body as the answer's text), as it comes.
inline std::shared_ptr<Outcome> get_from_scheme(const webview_shell::AsyncSchemeHandler& handler,
                                                webview_shell::App& app, std::string uri) {
  auto outcome = std::make_shared<Outcome>();
  handler(app, webview_shell::SchemeRequest{std::move(uri), "GET", {}},
          webview_shell::SchemeResponder([outcome](webview_shell::SchemeResponse response) {
            outcome->settle({true, std::move(response.body)}, response.status);
          }));
  return outcome;
}

// The engine's application handle as the setup hook installs it, over the fake application.
class HandleOver final : public AppHandle {
 public:
  explicit HandleOver(webview_shell::App& app) : app_(app) {}
  core::Result<void, std::string> emit(std::string_view event, std::string payload) override {
    webview_shell::Result<void> emitted = app_.emit(event, std::move(payload));
    if (!emitted) return core::unexpected(std::move(emitted).error());
    return {};
  }
  core::Result<void, std::string> emit(std::string_view event, std::string payload,
                                       std::function<void()> taken) override {
    webview_shell::Result<void> emitted = app_.emit(event, std::move(payload), std::move(taken));
    if (!emitted) return core::unexpected(std::move(emitted).error());
    return {};
  }
  core::Result<std::filesystem::path, std::string> app_data_dir() const override { return app_.data_dir(); }
  void notify_incoming_message(const core::JsonValue&) override {}

 private:
  webview_shell::App& app_;
};

}  // namespace quelt::host
