#pragma once

// sleep_for: a task that waits the delay on the engine thread's io_context. Aborting it
// destroys its timer, which cancels the wait.

#include <quelt/async/task.hpp>
#include <quelt/host/asio_operation.hpp>
#include <quelt/host/asio_scheduler.hpp>

#include <boost/asio/steady_timer.hpp>

#include <chrono>

namespace quelt::host {

inline core::Task<void> sleep_for(AsioScheduler& scheduler, std::chrono::steady_clock::duration delay) {
  boost::asio::steady_timer timer(scheduler.context(), delay);
  boost::system::error_code waited = co_await timer.async_wait(use_operation(scheduler));
  static_cast<void>(waited);  // only cancellation fails a wait, and that destroys this frame first
}

}  // namespace quelt::host
