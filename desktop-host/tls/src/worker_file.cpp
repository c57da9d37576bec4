/*
 * Turns each file operation into a job for the file worker and carries its outcome back to the
 * awaiting task's scheduler. The jobs hold their own shared pointer to the file, so it outlives a
 * WorkerFile dropped while a step is still queued. The destructor posts its release behind those
 * steps, which keeps closing and removal in order with them.
 */
#include <quelt/host/file_worker.hpp>
#include <quelt/host/worker_file.hpp>

#include <optional>
#include <system_error>
#include <utility>

namespace quelt::host {

namespace {
using core::FileBeside;
using core::FileError;
using Step = core::Result<void, FileError>;
}  // namespace

namespace {
using Made = core::Result<std::shared_ptr<FileBeside>, FileError>;

struct CreateJob {
  std::filesystem::path target;
  mode_t mode;
  Made operator()() const {
    core::Result<FileBeside, FileError> file = FileBeside::create(target, mode);
    if (!file) return core::unexpected(file.error());
    return std::make_shared<FileBeside>(std::move(*file));
  }
};
}  // namespace

core::Task<core::Result<WorkerFile, FileError>> WorkerFile::create(std::filesystem::path target, mode_t mode,
                                                                  core::Scheduler& scheduler) {
  // Named: g++ 12 destroys a braced temporary of a co_await expression twice.
  CreateJob job{std::move(target), mode};
  Made made = co_await on_file_worker(std::move(job), scheduler);
  if (!made) co_return core::unexpected(made.error());
  co_return WorkerFile(std::move(*made), scheduler);
}

WorkerFile::~WorkerFile() {
  // Empty after a move: the WorkerFile that took the pointer posts the release instead.
  if (!file_) return;
  // The last owner may be this one: the file is then closed, and removed unless committed, there.
  file_worker().post([file = std::move(file_)]() mutable { file.reset(); });
}

core::Task<Step> WorkerFile::write_all(std::string bytes) const {
  // Captures the pointer and the moved bytes, not `this`, so the job depends on neither the
  // WorkerFile nor the caller's buffer.
  return on_file_worker([file = file_, bytes = std::move(bytes)] { return file->write_all(bytes); }, *scheduler_);
}

core::Task<Step> WorkerFile::set_mode(mode_t mode) const {
  return on_file_worker([file = file_, mode] { return file->set_mode(mode); }, *scheduler_);
}

core::Task<Step> WorkerFile::commit() const {
  return on_file_worker([file = file_] { return file->commit(); }, *scheduler_);
}

namespace {
// Returns a value because FileJob stores the result with std::make_shared<T>, which has no form
// for void.
struct NoWork {
  bool operator()() const { return true; }
};
}  // namespace

core::Task<void> file_work_done(core::Scheduler& scheduler) {
  NoWork none;
  (void)co_await on_file_worker(none, scheduler);
}

core::Task<std::error_code> create_folders_on_worker(std::filesystem::path folder, core::Scheduler& scheduler) {
  return on_file_worker(
      [folder = std::move(folder)] {
        // With this overload a file system failure comes back as a value instead of an exception
        // on the worker's thread; a folder that already exists leaves the code clear.
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        return error;
      },
      scheduler);
}

}  // namespace quelt::host
