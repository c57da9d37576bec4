#include "exchange_wait.hpp"

#include <quelt/async/operation.hpp>

namespace quelt::core::detail {

Task<void> exchange_changed(Exchange& exchange, Exchange::Want want, Scheduler& scheduler) {
  Operation<bool> woken(scheduler);
  Completion<bool> completion = woken.completion();
  Scheduler* target = &scheduler;
  // The completion is only touched on the scheduler's thread: the transfer thread posts a job.
  bool armed = exchange.arm(
      want, [completion, target]() { target->post([completion]() mutable { completion.complete(true); }); });
  if (!armed) co_return;
  co_await woken;
}

}  // namespace quelt::core::detail
