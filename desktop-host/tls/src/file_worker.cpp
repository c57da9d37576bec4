#include <quelt/host/file_worker.hpp>
#include <quelt/host/jobs_thread.hpp>

namespace quelt::host {

FileWorker::FileWorker() { start_jobs_thread(jobs_, "quelt-files", "spawn file worker thread"); }

FileWorker& file_worker() {
  // Never destroyed: its thread runs until the process ends.
  static FileWorker* const worker = new FileWorker;
  return *worker;
}

}  // namespace quelt::host
