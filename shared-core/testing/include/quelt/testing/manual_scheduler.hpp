#pragma once

// ManualScheduler: a Scheduler whose jobs run only when the test says so, one at a time in
// the order they were posted. With it every interleaving of tasks is spelled out by the test.

#include <cstddef>
#include <deque>

#include <quelt/async/scheduler.hpp>

namespace quelt::core::testing {

class ManualScheduler final : public Scheduler {
 public:
  void post(Job job) override;

  // Runs the oldest queued job; false when there was none.
  bool run_one();
  // Runs jobs, including those they post, until none is left; gives how many ran.
  std::size_t run();
  std::size_t queued() const noexcept { return jobs_.size(); }

 private:
  std::deque<Job> jobs_;
};

}  // namespace quelt::core::testing
