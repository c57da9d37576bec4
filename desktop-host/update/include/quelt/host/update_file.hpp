#pragma once

// Fetching update files (package manifests, packages, releases of the program): a GET whose
// reply counts only from an allowed URL (secure_update_url.hpp; the final URL after redirects
// too) with a status below 400, and its body streamed into a file piece by piece. Tasks run on
// the scheduler given; the response and the file must outlive stream_into's task.

#include <quelt/async/scheduler.hpp>
#include <quelt/async/task.hpp>
#include <quelt/base/result.hpp>
#include <quelt/host/update_records.hpp>
#include <quelt/http/http_client.hpp>

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quelt::host {

// What an update manifest's body may hold: it names a release or a package, no more.
inline constexpr std::uint64_t max_update_manifest = 256 * 1024;

// Fails with the refusal of an insecure URL or the HTTP client's text; a body longer than
// `body_limit` fails as the client's body error when it is read.
core::Task<core::Result<core::HttpResponse, std::string>> get_update_file(core::HttpClient client, std::string url,
                                                                          std::optional<std::uint64_t> body_limit,
                                                                          core::Scheduler& scheduler);

// The reply's Content-Length, when it declares a valid one.
std::optional<std::uint64_t> declared_length(const core::HttpResponse& response);

// A download's file, made beside its target under a name no one can foresee
// ("." + the target's name + ".part-" + 16 random hexadecimal digits), created exclusively and
// never through a link, readable by its owner only until set_mode. commit() puts it in the
// target's place in one rename, which replaces a link found there instead of writing through
// it; a file dropped uncommitted is removed, so that the target stays as it was. Failures are
// "<message> (os error <n>)".
class UpdateFile {
 public:
  static core::Result<UpdateFile, std::string> create_beside(const std::filesystem::path& target);
  UpdateFile(UpdateFile&& other) noexcept
      : fd_(std::exchange(other.fd_, -1)), path_(std::exchange(other.path_, {})), target_(std::move(other.target_)) {}
  UpdateFile& operator=(UpdateFile&&) = delete;
  ~UpdateFile();

  // The whole text; a write interrupted by a signal is retried.
  core::Result<void, std::string> write_all(std::string_view bytes);
  // The permissions of the open file, whatever the process's umask.
  core::Result<void, std::string> set_mode(mode_t mode);
  // Flushes the file to the disk, closes it and renames it over the target.
  core::Result<void, std::string> commit();

 private:
  UpdateFile(int fd, std::filesystem::path path, std::filesystem::path target)
      : fd_(fd), path_(std::move(path)), target_(std::move(target)) {}
  int fd_;
  std::filesystem::path path_;    // empty once committed or moved from
  std::filesystem::path target_;
};

// For each piece of the body, in order: `on_piece`, the write, a Progress event; a Finished
// event at the body's end. A failure to receive or write ends it; what was written stays.
core::Task<core::Result<void, std::string>> stream_into(core::HttpResponse& response, UpdateFile& file,
                                                        std::function<void(std::string_view)> on_piece,
                                                        std::function<void(const DownloadEvent&)> on_event);

}  // namespace quelt::host
