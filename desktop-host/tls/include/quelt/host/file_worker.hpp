#pragma once

// The thread "quelt-files", where the shell's services do their blocking file work: creating,
// writing, flushing and renaming the files they save (attachments, update packages, the
// program's own release). A slow or stalled disk then holds up only the files being saved,
// never the REST requests and media loads that the service loop answers meanwhile.
//
// One thread, built on first use, runs the jobs in the order they were posted, each to its end;
// a job's failures are values it hands back (a FileError), nothing else fails once the thread
// stands (a thread that cannot be made stops the program). It is never joined: the process
// ends with _exit while it may be in a write, and a file not yet committed is then left under
// its temporary name beside its target, which stays as it was.

#include <quelt/async/operation.hpp>
#include <quelt/async/scheduler.hpp>
#include <quelt/async/task.hpp>
#include <quelt/host/run_here.hpp>

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace quelt::host {

class FileWorker final {
 public:
  FileWorker();
  FileWorker(const FileWorker&) = delete;
  FileWorker& operator=(const FileWorker&) = delete;

  // Any thread; the job runs on the worker after those posted before it.
  void post(core::Scheduler::Job job) { jobs_.post(std::move(job)); }

 private:
  // Run by the worker's thread, for good.
  ThisThreadScheduler jobs_;
};

// The process's one worker.
FileWorker& file_worker();

namespace detail {

// Named rather than lambdas: g++ 12 mishandles lambdas that capture inside a coroutine.
template <typename T>
struct FileJobDone {
  core::Completion<T> completion;
  std::shared_ptr<T> value;
  void operator()() { completion.complete(std::move(*value)); }
};

template <typename Work>
struct FileJob {
  using T = std::invoke_result_t<Work&>;
  std::shared_ptr<Work> work;
  core::Completion<T> completion;
  core::Scheduler* scheduler;
  void operator()() {
    auto value = std::make_shared<T>((*work)());
    work.reset();  // what the work held goes here, on the worker
    // The completion is the awaiting thread's to touch.
    scheduler->post(FileJobDone<T>{completion, std::move(value)});
  }
};

}  // namespace detail

// `work()` run on the file worker; the awaiting task resumes on `scheduler` with its value. A
// task aborted meanwhile leaves the work to end on the worker, and its value is dropped.
template <typename Work>
core::Task<std::invoke_result_t<Work&>> on_file_worker(Work work, core::Scheduler& scheduler) {
  core::Operation<std::invoke_result_t<Work&>> done(scheduler);
  file_worker().post(detail::FileJob<Work>{std::make_shared<Work>(std::move(work)), done.completion(), &scheduler});
  co_return co_await done;
}

}  // namespace quelt::host
