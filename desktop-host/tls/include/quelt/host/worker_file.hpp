#pragma once

// A file written beside its target (quelt/process/file_beside.hpp) whose every system call
// runs on the file worker (file_worker.hpp): its creation, writes, mode, commit, and its
// removal when it goes uncommitted. Each step is a task that resumes on the scheduler it was
// made for; steps are taken one at a time, each awaited before the next.

#include <quelt/async/scheduler.hpp>
#include <quelt/async/task.hpp>
#include <quelt/base/result.hpp>
#include <quelt/process/file_beside.hpp>

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

namespace quelt::host {

class WorkerFile {
 public:
  // FileBeside::create on the worker.
  static core::Task<core::Result<WorkerFile, core::FileError>> create(std::filesystem::path target, mode_t mode,
                                                                     core::Scheduler& scheduler);

  WorkerFile(WorkerFile&&) noexcept = default;
  WorkerFile& operator=(WorkerFile&&) = delete;
  WorkerFile(const WorkerFile&) = delete;
  WorkerFile& operator=(const WorkerFile&) = delete;
  // An uncommitted file is removed on the worker, after the steps posted before
  // (file_work_done).
  ~WorkerFile();

  core::Task<core::Result<void, core::FileError>> write_all(std::string bytes) const;
  core::Task<core::Result<void, core::FileError>> set_mode(mode_t mode) const;
  core::Task<core::Result<void, core::FileError>> commit() const;

 private:
  WorkerFile(std::shared_ptr<core::FileBeside> file, core::Scheduler& scheduler)
      : file_(std::move(file)), scheduler_(&scheduler) {}
  std::shared_ptr<core::FileBeside> file_;  // touched on the worker only; empty once moved from
  core::Scheduler* scheduler_;
};

// Ends once the file jobs posted before it have run: a WorkerFile dropped before is then closed,
// and removed unless committed. A task that saves a file awaits it after the file is gone, so
// that its answer finds no temporary file left.
core::Task<void> file_work_done(core::Scheduler& scheduler);

// std::filesystem::create_directories on the worker; the system's error, or none.
core::Task<std::error_code> create_folders_on_worker(std::filesystem::path folder, core::Scheduler& scheduler);

}  // namespace quelt::host
