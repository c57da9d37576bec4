#pragma once

// The thread "quelt-services", where the shell's own services (the REST proxy, the media
// scheme, saving attachments, the package updates, the program's own updater) run their exchanges with the server as core
// tasks. A task holds no thread while it waits: the HTTP client's completions resume it here,
// so any number of slow requests leave the shell's runtime threads free, and each request is
// answered from this thread as soon as its task ends.
//
// The loop is built on first use and runs until the process ends; it never waits but for its
// next job. The jobs it runs must be short (no blocking waits): they are every service's
// steps between two of its waits.

#include <quelt/async/local_task.hpp>
#include <quelt/async/scheduler.hpp>
#include <quelt/async/task.hpp>
#include <quelt/host/run_here.hpp>

#include <functional>
#include <memory>
#include <utility>

namespace quelt::host {

class ServiceLoop final : public core::Scheduler {
 public:
  ServiceLoop();
  ServiceLoop(const ServiceLoop&) = delete;
  ServiceLoop& operator=(const ServiceLoop&) = delete;

  // Any thread; the job runs on the loop's thread after those posted before it.
  void post(Job job) override { jobs_.post(std::move(job)); }

  // Any thread; never waits. The task starts on the loop's thread (it must have been made for
  // this scheduler) and `done` gets its value there, once, after the task's frame and what it
  // held (its arguments: a client, its roots) are gone.
  template <typename T>
  void spawn(core::Task<T> task, std::function<void(T)> done) {
    auto owned = std::make_shared<core::Task<T>>(std::move(task));
    post([this, owned, done = std::move(done)]() mutable {
      tasks_.spawn(hand_on<T>(std::move(*owned), std::move(done)));
    });
  }

 private:
  template <typename T>
  static core::Task<void> hand_on(core::Task<T> task, std::function<void(T)> done) {
    T value = co_await task;
    // Whoever waits for the answer may end the process at once: nothing of the work may be
    // left then.
    { core::Task<T> ended = std::move(task); }
    done(std::move(value));
  }
  // Run by the loop's thread, for good.
  ThisThreadScheduler jobs_;
  // Touched on the loop's thread only.
  core::LocalTaskSet tasks_;
};

// The process's one loop.
ServiceLoop& service_loop();

}  // namespace quelt::host
