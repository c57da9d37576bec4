/*
 * Runs posted jobs one at a time in posting order; a drain is started by a microtask or directly
 * by a JavaScript reply.
 */
#include <quelt/js_bridge/js_scheduler.hpp>

#include <utility>

#include <emscripten/emscripten.h>

extern "C" {
// bridge.js: queues a microtask that calls quelt_js_drain.
void quelt_js_request_drain();

EMSCRIPTEN_KEEPALIVE void quelt_js_drain() { quelt::core::js_scheduler().drain(); }
}

namespace quelt::core {

void JsScheduler::post(Job job) {
  jobs_.push_back(std::move(job));
  if (draining_ || drain_requested_) return;
  drain_requested_ = true;
  quelt_js_request_drain();
}

void JsScheduler::drain() {
  // Cleared even when a reply drains before the requested microtask comes; that microtask then
  // runs whatever is queued by then, or nothing.
  drain_requested_ = false;
  if (draining_) return;
  draining_ = true;
  while (!jobs_.empty()) {
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    job();
  }
  draining_ = false;
}

JsScheduler& js_scheduler() {
  static JsScheduler scheduler;
  return scheduler;
}

LocalTaskSet& js_tasks() {
  static LocalTaskSet tasks(js_scheduler());
  return tasks;
}

}  // namespace quelt::core
