#pragma once

// A thread of its own that runs a scheduler's jobs until the process ends: named `name` (as the
// system's tools show it) and never joined. A thread that cannot be made stops the program with
// `failure` as its message.

#include <quelt/host/run_here.hpp>

#include <string_view>

namespace quelt::host {

// `jobs` must live as long as the process.
void start_jobs_thread(ThisThreadScheduler& jobs, const char* name, std::string_view failure);

}  // namespace quelt::host
