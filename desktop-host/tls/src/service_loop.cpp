#include <quelt/host/jobs_thread.hpp>
#include <quelt/host/service_loop.hpp>

namespace quelt::host {

ServiceLoop::ServiceLoop() : tasks_(*this) { start_jobs_thread(jobs_, "quelt-services", "spawn service thread"); }

ServiceLoop& service_loop() {
  // Never destroyed: its thread runs until the process ends, and late completions of the HTTP
  // client may still post to it while the process goes.
  static ServiceLoop* const loop = new ServiceLoop;
  return *loop;
}

}  // namespace quelt::host
