/*
 * Holds posted jobs until asked, then runs them oldest first on the caller's thread; run also
 * drains jobs posted while it is running.
 */
#include <quelt/testing/manual_scheduler.hpp>

#include <utility>

namespace quelt::core::testing {

void ManualScheduler::post(Job job) { jobs_.push_back(std::move(job)); }

bool ManualScheduler::run_one() {
  if (jobs_.empty()) return false;
  Job job = std::move(jobs_.front());
  jobs_.pop_front();
  job();
  return true;
}

std::size_t ManualScheduler::run() {
  std::size_t count = 0;
  while (run_one()) ++count;
  return count;
}

}  // namespace quelt::core::testing
