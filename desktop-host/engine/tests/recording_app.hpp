#pragma once

// RecordingApp: an application handle that keeps every emitted event, for tests without a
// window, and the notifications it was asked to show. Its data folder is the one given; a
// failure text can stand in for it. Its page takes every event at once unless the test holds
// the deliveries and lets them be taken by hand.

#include <quelt/host/app_handle.hpp>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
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
    return emit(event, std::move(payload_json), nullptr);
  }
  // Taken at once, unless the test holds the deliveries.
  core::Result<void, std::string> emit(std::string_view event, std::string payload_json,
                                       std::function<void()> taken) override {
    {
      std::lock_guard lock(mutex_);
      if (refusal_) return core::unexpected(*refusal_);
      events_.push_back({std::string(event), std::move(payload_json)});
      if (holding_ && taken) held_.push_back(std::exchange(taken, nullptr));
    }
    emitted_.notify_all();
    if (taken) taken();
    return {};
  }
  core::Result<std::filesystem::path, std::string> app_data_dir() const override {
    std::lock_guard lock(mutex_);
    if (data_dir_error_) return core::unexpected(*data_dir_error_);
    return data_dir_;
  }

  void notify_incoming_message(const core::JsonValue& frame) override {
    {
      std::lock_guard lock(mutex_);
      notified_.push_back({frame, events_.size()});
    }
    emitted_.notify_all();
  }

  // From then on an emitted event is taken only when the test lets it be, as by a page still
  // busy with an earlier one.
  void hold_deliveries() {
    std::lock_guard lock(mutex_);
    holding_ = true;
  }
  // Has the page take the events held so far, in order; how many there were.
  std::size_t take_held() {
    std::vector<std::function<void()>> taking;
    {
      std::lock_guard lock(mutex_);
      taking.swap(held_);
    }
    for (const std::function<void()>& taken : taking) taken();
    return taking.size();
  }
  // Every emission fails with the text from then on; none: they succeed again.
  void refuse_emissions(std::optional<std::string> text) {
    std::lock_guard lock(mutex_);
    refusal_ = std::move(text);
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
  // The notification frames handed over, each with the number of events emitted before it.
  struct Notified {
    core::JsonValue frame;
    std::size_t events_before = 0;
  };
  std::vector<Notified> notified() const {
    std::lock_guard lock(mutex_);
    return notified_;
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
  std::vector<Notified> notified_;
  bool holding_ = false;
  std::vector<std::function<void()>> held_;
  std::optional<std::string> refusal_;
};

}  // namespace quelt::host::testing
