/*
 * Runs the context builder on a thread and takes its result back through a ContextJob on the
 * caller's stack. The join keeps that job alive while the thread uses it and makes its writes
 * visible to the caller. A slot still empty after the join means failure.
 */
#include "context_thread.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <quelt/process/fatal_stop.hpp>

namespace quelt::host {

namespace {
struct ContextJob {
  FrontendAssets assets;
  ContextBuilder build;
  std::optional<AppContext> slot;
};

void* context_thread_body(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  pthread_setname_np(pthread_self(), "quelt-context");
  try {
    job->build(job->slot, job->assets);
  } catch (...) {
    // An exception leaving a thread's function would call std::terminate. Emptying the slot makes
    // a builder that filled it and then threw count as failed.
    job->slot.reset();  // reported by the joining thread
  }
  return nullptr;
}
}  // namespace

AppContext build_context_on_its_thread(FrontendAssets assets, ContextBuilder build) {
  ContextJob job{assets, build, std::nullopt};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, context_thread_stack);
  pthread_t thread;
  const int created = pthread_create(&thread, &attributes, context_thread_body, &job);
  pthread_attr_destroy(&attributes);
  if (created != 0) core::fatal_stop(std::string("unable to create thread with 8MiB stack: ") + std::strerror(created));
  pthread_join(thread, nullptr);
  if (!job.slot) {
    std::fputs("the generated context failed during its creation\n", stderr);
    std::fflush(stderr);
    std::_Exit(101);
  }
  return std::move(*job.slot);
}

}  // namespace quelt::host
