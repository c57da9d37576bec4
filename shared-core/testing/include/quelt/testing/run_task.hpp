#pragma once

// run_task: spawns a task on the manual scheduler, runs the scheduler until nothing is left
// to do and gives the task's value, or none when the task is still waiting (a deadlock or a
// reply the test has not given yet).

#include <optional>
#include <utility>

#include <quelt/async/local_task.hpp>
#include <quelt/async/task.hpp>
#include <quelt/testing/manual_scheduler.hpp>

namespace quelt::core::testing {

template <typename T>
std::optional<T> run_task(ManualScheduler& scheduler, Task<T> task) {
  LocalTaskSet set(scheduler);
  LocalTask<T> handle = set.spawn(std::move(task));
  scheduler.run();
  if (!handle.done()) return std::nullopt;
  return std::move(handle.result());
}

inline bool run_task(ManualScheduler& scheduler, Task<void> task) {
  LocalTaskSet set(scheduler);
  LocalTask<void> handle = set.spawn(std::move(task));
  scheduler.run();
  return handle.done();
}

}  // namespace quelt::core::testing
