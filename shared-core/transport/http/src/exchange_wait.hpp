#pragma once

#include <quelt/async/scheduler.hpp>
#include <quelt/async/task.hpp>

#include "exchange.hpp"

namespace quelt::core::detail {

// Completes once the exchange has something new for `want` (at once when it has already). The
// transfer thread's wake-up is posted to `scheduler`, which resumes the task there.
Task<void> exchange_changed(Exchange& exchange, Exchange::Want want, Scheduler& scheduler);

}  // namespace quelt::core::detail
