#pragma once

// RecordingApp: an application handle that keeps every emitted event, for tests without a
// window. Its data folder is the one given; a failure text can stand in for it.

#include <quelt/host/app_handle.hpp>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quelt::host::testing {

struct EmittedEvent {
  std::string name;
  std::string payload;
};

class RecordingApp final : public AppHandle {
 public:
  explicit RecordingApp(std::filesystem::path data_dir) : data_dir_(std::move(data_dir)) {}

  core::Result<void, std::string> emit(std::string_view event, std::string payload_json) override {
    {
      std::lock_guard lock(mutex_);
      events_.push_back({std::string(event), std::move(payload_json)});
    }
    emitted_.notify_all();
    return {};
  }
  core::Result<std::filesystem::path, std::string> app_data_dir() const override {
    std::lock_guard lock(mutex_);
    if (data_dir_error_) return core::unexpected(*data_dir_error_);
    return data_dir_;
  }

  void fail_data_dir(std::string text) {
    std::lock_guard lock(mutex_);
    data_dir_error_ = std::move(text);
  }
  std::vector<EmittedEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // The payloads of the events with that name, in order.
  std::vector<std::string> payloads(std::string_view name) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> found;
    for (const EmittedEvent& event : events_) {
      if (event.name == name) found.push_back(event.payload);
    }
    return found;
  }
  // Waits until `holds` is true of the events so far; false when `limit` passed first.
  bool wait_for(const std::function<bool(const std::vector<EmittedEvent>&)>& holds,
                std::chrono::milliseconds limit = std::chrono::seconds(20)) const {
    std::unique_lock lock(mutex_);
    return emitted_.wait_for(lock, limit, [&] { return holds(events_); });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable emitted_;
  std::filesystem::path data_dir_;
  std::optional<std::string> data_dir_error_;
  std::vector<EmittedEvent> events_;
};

}  // namespace quelt::host::testing
