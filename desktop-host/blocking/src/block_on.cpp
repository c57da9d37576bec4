/*
 * A job queue that post fills from other threads and that run_until empties on its caller's
 * thread, sleeping while there is nothing to run.
 */
#include <quelt/host/block_on.hpp>

namespace quelt::host {

void CallerScheduler::post(Job job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  posted_.notify_one();
}

void CallerScheduler::run_until(const std::function<bool()>& done) {
  while (!done()) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      posted_.wait(lock, [&] { return !jobs_.empty(); });
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // Runs with the mutex released, so that a job may itself post.
    job();
  }
}

}  // namespace quelt::host
