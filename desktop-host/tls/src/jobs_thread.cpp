/*
 * Starts a detached thread whose stop condition stays false, so it keeps taking jobs and sleeps on
 * the queue's condition variable while there are none.
 */
#include <quelt/host/jobs_thread.hpp>
#include <quelt/process/fatal_stop.hpp>

#include <pthread.h>

#include <system_error>
#include <thread>

namespace quelt::host {

void start_jobs_thread(ThisThreadScheduler& jobs, const char* name, std::string_view failure) {
  try {
    std::thread([&jobs, name] {
      pthread_setname_np(pthread_self(), name);
      jobs.run_until([] { return false; });
    }).detach();
  } catch (const std::system_error&) {
    core::fatal_stop(failure);
  }
}

}  // namespace quelt::host
