#include <quelt/host/service_loop.hpp>
#include <quelt/process/fatal_stop.hpp>

#include <pthread.h>

#include <system_error>
#include <thread>

namespace quelt::host {

ServiceLoop::ServiceLoop() : tasks_(*this) {
  try {
    std::thread([this] {
      pthread_setname_np(pthread_self(), "quelt-services");
      jobs_.run_until([] { return false; });
    }).detach();
  } catch (const std::system_error&) {
    core::fatal_stop("spawn service thread");
  }
}

ServiceLoop& service_loop() {
  // Never destroyed: its thread runs until the process ends, and late completions of the HTTP
  // client may still post to it while the process goes.
  static ServiceLoop* const loop = new ServiceLoop;
  return *loop;
}

}  // namespace quelt::host
