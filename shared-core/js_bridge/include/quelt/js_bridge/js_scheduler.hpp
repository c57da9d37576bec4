#pragma once

// The browser build's Scheduler: jobs run on the page's single thread, from a microtask that
// the first post() after a quiet spell asks for. Replies of JavaScript calls (quelt/js_bridge/js_call.hpp)
// run the queue at once, still inside the browser's callback, so that a task resumed by an
// IndexedDB reply issues its next request while that transaction is active.

#include <deque>

#include <quelt/async/local_task.hpp>
#include <quelt/async/scheduler.hpp>

namespace quelt::core {

class JsScheduler final : public Scheduler {
 public:
  void post(Job job) override;
  // Runs queued jobs, and those they post, until none is left. Inside a running job it does
  // nothing: the outer run picks the new jobs up.
  void drain();

 private:
  std::deque<Job> jobs_;
  bool draining_ = false;
  bool drain_requested_ = false;
};

// The module's one scheduler, and the set that owns every task the page's calls start; both
// live as long as the module.
JsScheduler& js_scheduler();
LocalTaskSet& js_tasks();

}  // namespace quelt::core
