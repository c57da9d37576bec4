#include <quelt/host/service_loop.hpp>
#include <quelt/process/fatal_stop.hpp>

#include <pthread.h>

#include <system_error>
#include <thread>

namespace quelt::host {

ServiceLoop::ServiceLoop() : tasks_(*this) {
  try {
    std::thread([this] { run(); }).detach();
  } catch (const std::system_error&) {
    core::fatal_stop("spawn service thread");
  }
}

void ServiceLoop::post(Job job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  posted_.notify_one();
}

void ServiceLoop::run() {
  pthread_setname_np(pthread_self(), "quelt-services");
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      posted_.wait(lock, [this] { return !jobs_.empty(); });
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

ServiceLoop& service_loop() {
  // Never destroyed: its thread runs until the process ends, and late completions of the HTTP
  // client may still post to it while the process goes.
  static ServiceLoop* const loop = new ServiceLoop;
  return *loop;
}

}  // namespace quelt::host
