/*
 * Stands in for the platform side of an App and gathers replies. Jobs run on the calling thread
 * before post or run_on_main returns, events go into a list guarded by a mutex, and exit or
 * restart only leave a mark for the test to read. Answer receives a call's result through the
 * responder it hands out, and wait() blocks until that has come.
 */
#pragma once

// An App without a platform: posted jobs run when the test drains them, emitted events are
// recorded.

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <webview_shell/app.hpp>
#include <webview_shell/invoke.hpp>
#include <quelt/testing/taken_once_emitted.hpp>

namespace webview_shell::testing {

class FakeApp final : public App {
 public:
  std::shared_ptr<Window> window(std::string_view) override { return nullptr; }
  Result<void> emit(std::string_view event, std::string payload_json) override {
    std::lock_guard lock(mutex_);
    events.emplace_back(std::string(event), std::move(payload_json));
    return {};
  }
  // Without a page the event is taken at once.
  Result<void> emit(std::string_view event, std::string payload_json, std::function<void()> taken) override {
    // The inner emit runs first, as an argument, so the event is already recorded when the helper
    // gets taken.
    return quelt::core::testing::taken_once_emitted(emit(event, std::move(payload_json)), taken);
  }
  void post(std::function<void()> job) override { job(); }
  Result<void> run_on_main(std::function<void()> job) override {
    job();
    return {};
  }
  TaskRuntime& runtime() override { return runtime_; }
  ManagedState& state() override { return state_; }
  const std::filesystem::path& data_dir() const override { return data_dir_; }
  void exit(int code) override { exit_code = code; }
  void restart() override { restarted = true; }

  // Returns a copy made under the lock, so later emits don't disturb the caller's iteration.
  std::vector<std::pair<std::string, std::string>> recorded_events() {
    std::lock_guard lock(mutex_);
    return events;
  }

  std::optional<int> exit_code;
  bool restarted = false;

 private:
  std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> events;
  // Declared after mutex_ and events and so destroyed before them: a task emitting during its
  // destruction still finds both.
  TaskRuntime runtime_{2};
  ManagedState state_;
  std::filesystem::path data_dir_;
};

// Collects the one answer of a call.
struct Answer {
  std::mutex mutex;
  std::condition_variable done;
  bool answered = false;
  bool ok = false;
  std::string text;

  InvokeResponder responder(std::string command) {
    // Captures this, so the Answer must outlive the responder, whose drop also calls back.
    return InvokeResponder(std::move(command), [this](bool success, std::string value) {
      std::lock_guard lock(mutex);
      answered = true;
      ok = success;
      text = std::move(value);
      // Notified under the lock, so a waiter can't return and destroy done during the call.
      done.notify_all();
    });
  }
  void wait() {
    std::unique_lock lock(mutex);
    done.wait(lock, [this] { return answered; });
  }
};

}  // namespace webview_shell::testing
