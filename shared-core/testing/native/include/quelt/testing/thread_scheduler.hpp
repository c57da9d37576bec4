#pragma once

// ThreadScheduler: a Scheduler that other threads may post to (as the HTTP client's transfer
// thread does); the test's thread runs the jobs. block_on runs one task to its end on it.

#include <quelt/async/local_task.hpp>
#include <quelt/async/scheduler.hpp>
#include <quelt/async/task.hpp>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace quelt::core::testing {

class ThreadScheduler final : public Scheduler {
 public:
  void post(Job job) override;
  // Runs jobs on this thread until `done` holds; false when `limit` passes first.
  bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20));

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<Job> jobs_;
};

// The task's value, or none when it had not ended within `limit`.
template <typename T>
std::optional<T> block_on(ThreadScheduler& scheduler, Task<T> task,
                          std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  LocalTaskSet set(scheduler);
  LocalTask<T> handle = set.spawn(std::move(task));
  if (!scheduler.run_until([&] { return handle.done(); }, limit)) return std::nullopt;
  return std::move(handle.result());
}

}  // namespace quelt::core::testing
