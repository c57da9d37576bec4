#pragma once

// block_on: runs one core task to its end on the calling thread, for the shell's runtime
// workers and the main thread's synchronous commands, which may block. The task's leaf
// operations (the HTTP client's completions) post from their own threads; the caller runs
// those jobs until the task has ended. Not for the engine thread, whose loop must not block.

#include <quelt/async/local_task.hpp>
#include <quelt/async/scheduler.hpp>
#include <quelt/async/task.hpp>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace quelt::host {

// A scheduler whose jobs run on the thread that called run_until.
class CallerScheduler final : public core::Scheduler {
 public:
  void post(Job job) override;
  // Runs jobs until `done` holds; `done` is asked after each job and each wake-up.
  void run_until(const std::function<bool()>& done);

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<Job> jobs_;
};

// The task's value. The task receives the scheduler its leaf operations resume on.
template <typename T>
T block_on(const std::function<core::Task<T>(core::Scheduler&)>& make) {
  CallerScheduler scheduler;
  core::LocalTaskSet set(scheduler);
  core::LocalTask<T> handle = set.spawn(make(scheduler));
  scheduler.run_until([&] { return handle.done(); });
  return std::move(handle.result());
}

}  // namespace quelt::host
