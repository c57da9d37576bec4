#include <quelt/testing/thread_scheduler.hpp>

namespace quelt::core::testing {

void ThreadScheduler::post(Job job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  posted_.notify_one();
}

bool ThreadScheduler::run_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    Job job;
    {
      // `done` may also turn true through another thread, so it is looked at now and then.
      std::unique_lock lock(mutex_);
      if (!posted_.wait_for(lock, std::chrono::milliseconds(10), [&] { return !jobs_.empty(); })) continue;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
  return true;
}

}  // namespace quelt::core::testing
