#pragma once

// LatestStateApp: an application handle for long runs. It keeps the last state and the times
// of the realtime connection's ups and downs; a recorder of every snapshot would grow with the
// square of the messages.

#include <quelt/host/app_handle.hpp>
#include <quelt/testing/taken_once_emitted.hpp>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace quelt::host::testing {

class LatestStateApp final : public AppHandle {
 public:
  explicit LatestStateApp(std::filesystem::path data_dir) : data_dir_(std::move(data_dir)) {}

  core::Result<void, std::string> emit(std::string_view event, std::string payload) override {
    std::lock_guard lock(mutex_);
    if (event == "engine://state") last_state_ = std::move(payload);
    if (event == "engine://connected") {
      connected_ = payload == "true";
      (connected_ ? ups_ : downs_).push_back(std::chrono::steady_clock::now());
      changed_.notify_all();
    }
    return {};
  }
  // Taken at once, as by a page that keeps up.
  core::Result<void, std::string> emit(std::string_view event, std::string payload,
                                       std::function<void()> taken) override {
    return core::testing::taken_once_emitted(emit(event, std::move(payload)), taken);
  }
  core::Result<std::filesystem::path, std::string> app_data_dir() const override { return data_dir_; }
  void notify_incoming_message(const core::JsonValue&) override {}

  std::string last_state() const {
    std::lock_guard lock(mutex_);
    return last_state_;
  }
  bool connected() const {
    std::lock_guard lock(mutex_);
    return connected_;
  }
  // How many times the realtime connection came up.
  int connections() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(ups_.size());
  }
  // Waits until the realtime connection has come up `times` times in all and is up; false when
  // the limit passed first.
  bool wait_connected(int times, std::chrono::steady_clock::duration limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return connected_ && static_cast<int>(ups_.size()) >= times; });
  }
  // When the realtime connection came up, and when it went down (a failed attempt included),
  // in order.
  std::vector<std::chrono::steady_clock::time_point> ups() const {
    std::lock_guard lock(mutex_);
    return ups_;
  }
  std::vector<std::chrono::steady_clock::time_point> downs() const {
    std::lock_guard lock(mutex_);
    return downs_;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::filesystem::path data_dir_;
  std::string last_state_;
  bool connected_ = false;
  std::vector<std::chrono::steady_clock::time_point> ups_;
  std::vector<std::chrono::steady_clock::time_point> downs_;
};

}  // namespace quelt::host::testing
