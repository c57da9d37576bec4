#pragma once

// The calling thread as the scheduler of one core task: its jobs run here until it ends. For
// threads that may block (tests, and the service loop's own thread); the shell's services run
// on the service loop (quelt/host/service_loop.hpp). The
// scheduler is the thread's own and lives as long as the thread, so a late completion that the
// HTTP client's transfer thread posts after the task has ended still finds it (and runs,
// harmlessly, at the thread's next task).

#include <quelt/async/local_task.hpp>
#include <quelt/async/scheduler.hpp>
#include <quelt/async/task.hpp>

#include <condition_variable>
#include <deque>
#include <mutex>

namespace quelt::host {

class ThisThreadScheduler final : public core::Scheduler {
 public:
  void post(Job job) override {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    posted_.notify_one();
  }

  // Runs posted jobs until `done` holds; only jobs run here can make it hold.
  template <typename Done>
  void run_until(Done done) {
    while (!done()) {
      Job job;
      {
        std::unique_lock lock(mutex_);
        posted_.wait(lock, [this] { return !jobs_.empty(); });
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }

  static ThisThreadScheduler& current() {
    thread_local ThisThreadScheduler scheduler;
    return scheduler;
  }

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<Job> jobs_;
};

// The task is given the scheduler it runs on.
template <typename T, typename MakeTask>
T run_here(MakeTask make_task) {
  ThisThreadScheduler& scheduler = ThisThreadScheduler::current();
  core::LocalTaskSet set(scheduler);
  core::LocalTask<T> task = set.spawn(make_task(scheduler));
  scheduler.run_until([&task] { return task.done(); });
  return std::move(task.result());
}

}  // namespace quelt::host
