#include <quelt/host/file_worker.hpp>
#include <quelt/process/fatal_stop.hpp>

#include <pthread.h>

#include <system_error>
#include <thread>

namespace quelt::host {

FileWorker::FileWorker() {
  try {
    std::thread([this] {
      pthread_setname_np(pthread_self(), "quelt-files");
      jobs_.run_until([] { return false; });
    }).detach();
  } catch (const std::system_error&) {
    core::fatal_stop("spawn file worker thread");
  }
}

FileWorker& file_worker() {
  // Never destroyed: its thread runs until the process ends.
  static FileWorker* const worker = new FileWorker;
  return *worker;
}

}  // namespace quelt::host
