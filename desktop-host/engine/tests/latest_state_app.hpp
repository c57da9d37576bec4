#pragma once

// LatestStateApp: an application handle for long runs. It keeps the last state and the times
// of the realtime connection's ups and downs; a recorder of every snapshot would grow with the
// square of the messages.

#include <quelt/host/app_handle.hpp>
#include <quelt/testing/taken_once_emitted.hpp>

#include <chrono>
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
  std::filesystem::path data_dir_;
  std::string last_state_;
  bool connected_ = false;
  std::vector<std::chrono::steady_clock::time_point> ups_;
  std::vector<std::chrono::steady_clock::time_point> downs_;
};

}  // namespace quelt::host::testing
