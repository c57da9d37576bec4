#pragma once

// Scheduler: the thread loop that the core's tasks run on. Every resumption that does not
// follow directly from the running task (a spawned task's start, a completed leaf operation,
// a watch publication, a released lock) is posted here, so no task ever runs inside another
// task's step and interleavings happen only at waits.
//
// A job is a callable rather than a bare coroutine handle: a task may be aborted (its frame
// destroyed) while a resumption of it is still queued, and the job checks the shared state of
// what it resumes before touching the frame. A scheduler must outlive everything that posts to
// it (tasks, operations, watches, locks).
//
// g++ 12 miscompiles a co_await inside a condition (`if (co_await x)`, `while (co_await x)`):
// await into a named variable and test that.

#include <functional>

namespace quelt::core {

class Scheduler {
 public:
  using Job = std::function<void()>;

  virtual ~Scheduler() = default;
  // Queues the job to run later on this scheduler's thread, after the current job returns.
  virtual void post(Job job) = 0;
};

}  // namespace quelt::core
