/*
 * Finds a newer release and puts it in the place of the running executable, in two separate steps.
 * The check asks the endpoints for a manifest and keeps it in the shared state only if its version
 * is newer than the running one. The install takes that kept manifest, checks the key, the
 * signature and the signed comment, and only then downloads, verifies and renames. Both do their
 * network work as coroutines on the service loop and answer through callbacks, so an install needs
 * an earlier check that found something.
 */
#include <quelt/host/minisign.hpp>
#include <quelt/host/package_version.hpp>
#include <quelt/host/self_updater.hpp>
#include <quelt/host/service_loop.hpp>
#include <quelt/host/signed_release.hpp>
#include <quelt/host/update_file.hpp>
#include <quelt/host/updater_endpoint.hpp>
#include <quelt/json/utf8.hpp>

#include <sys/stat.h>
#include <sys/utsname.h>


namespace quelt::host {

namespace {
using core::HttpClient;
using core::HttpResponse;
using core::Scheduler;
using core::unexpected;

// The release is held whole for its signature check: its reply is bounded by what it declares
// (the HTTP client reads no more than a Content-Length) and by this, declared or not.
constexpr std::uint64_t max_release_size = 512ull << 20;

core::Task<core::Result<ReleaseManifest, std::string>> fetch_manifest(HttpClient client, std::string url,
                                                                      std::string target, Scheduler& scheduler) {
  // The size limit goes with the request, but a body can still fail while it is being read, so the
  // request and the body each have an error path.
  core::Result<HttpResponse, std::string> response =
      co_await get_update_file(std::move(client), url, max_update_manifest, scheduler);
  if (!response) co_return unexpected(std::move(response).error());
  core::Result<std::string, core::HttpError> body = co_await response->bytes();
  if (!body) co_return unexpected(body.error().text());
  co_return read_release_manifest(*body, target);
}

// The manifest of the first endpoint that gives one, with a client of its own for each; else
// the last endpoint's failure.
core::Task<core::Result<ReleaseManifest, std::string>> fetch_first_manifest(
    std::vector<std::string> endpoints, std::function<core::Result<HttpClient, std::string>()> make_client,
    std::string target, Scheduler& scheduler) {
  // Holds the latest outcome, starting as a failure with an empty text. That text would be
  // returned only for an empty list, which SelfUpdater::check refuses beforehand.
  core::Result<ReleaseManifest, std::string> manifest = unexpected(std::string());
  // The list is a by-value parameter and lives in the coroutine's frame, so this reference stays
  // valid while the loop is suspended on a fetch.
  for (const std::string& endpoint : endpoints) {
    core::Result<HttpClient, std::string> client = make_client();
    // A client that cannot be made ends the search at once, while a failed fetch below moves on to
    // the next endpoint.
    if (!client) co_return unexpected(std::move(client).error());
    manifest = co_await fetch_manifest(std::move(*client), endpoint, target, scheduler);
    if (manifest) break;
  }
  co_return manifest;
}

// The release streamed into a file beside the executable and kept for the signature check;
// then, once the configured key's signature matches, the file gets the executable's mode and
// takes its place.
core::Task<core::Result<void, std::string>> install_release(HttpClient client, std::string url,
                                                            MinisignPublicKey key, MinisignSignature signature,
                                                            std::filesystem::path executable, mode_t mode,
                                                            std::function<void(const DownloadEvent&)> on_event,
                                                            Scheduler& scheduler) {
  // Beside the executable, so that the rename stays on one file system; its owner's alone until
  // the signature has been checked.
  core::Result<WorkerFile, core::FileError> file = co_await WorkerFile::create(std::move(executable), 0600, scheduler);
  if (!file) co_return unexpected(file.error().text());
  core::Result<HttpResponse, std::string> response = co_await get_update_file(std::move(client), url, max_release_size, scheduler);
  if (!response) co_return unexpected(std::move(response).error());
  // Reported once the reply is accepted and before its body is read, so listeners hear the length
  // ahead of the progress. The length is absent when the reply declares none.
  on_event(DownloadStarted{declared_length(*response)});
  std::string bytes;
  // The signature check needs the content in one view, so the pieces are also gathered in `bytes`.
  // The lambda may hold it by reference because `bytes` lives in this coroutine's frame until the
  // streaming has ended.
  core::Result<WorkerFile, std::string> streamed = co_await stream_into(
      std::move(*response), std::move(*file), [&bytes](std::string_view piece) { bytes.append(piece); }, on_event);
  if (!streamed) co_return unexpected(std::move(streamed).error());
  // Must come before the mode and the commit: a release that fails here never becomes executable
  // and never gets the program's name.
  core::Result<void, std::string> verified = verify_minisign(key, signature, bytes);
  if (!verified) co_return unexpected(std::move(verified).error());
  // The mode is set before the rename, so the executable's path does not show a file that still
  // has the private 0600 mode.
  core::Result<void, core::FileError> moded = co_await streamed->set_mode(mode);
  if (!moded) co_return unexpected(moded.error().text());
  core::Result<void, core::FileError> committed = co_await streamed->commit();
  if (!committed) co_return unexpected(committed.error().text());
  co_return core::Result<void, std::string>();
}

// Installs, then waits for the outstanding file work before it answers, after a failure as well as
// a success. Whoever gets the answer can therefore look at the folder without meeting a temporary
// file that is still being removed.
core::Task<core::Result<void, std::string>> install_and_settle(HttpClient client, std::string url,
                                                               MinisignPublicKey key, MinisignSignature signature,
                                                               std::filesystem::path executable, mode_t mode,
                                                               std::function<void(const DownloadEvent&)> on_event,
                                                               Scheduler& scheduler) {
  core::Result<void, std::string> installed =
      co_await install_release(std::move(client), std::move(url), std::move(key), std::move(signature),
                               std::move(executable), mode, std::move(on_event), scheduler);
  co_await file_work_done(scheduler);  // the file is gone, and so is what it left
  co_return installed;
}

// The configured key is a whole minisign key file wrapped in base64, so it is decoded once here
// and the file's own lines are read afterwards.
core::Result<MinisignPublicKey, std::string> configured_key(const std::string& pubkey) {
  core::Result<std::string, std::string> file = decode_base64(pubkey);
  if (!file) return unexpected(std::string("the update key cannot be read"));
  return read_minisign_public_key(*file);
}

// The manifest carries the signature the same way, as a base64 text around the whole signature
// file.
core::Result<MinisignSignature, std::string> release_signature(const std::string& signature) {
  core::Result<std::string, std::string> file = decode_base64(signature);
  if (!file) return unexpected(std::string("the update's signature cannot be read"));
  return read_minisign_signature(*file);
}

// The executable's permissions for its replacement; an ordinary program's when unknown.
mode_t executable_mode(const std::filesystem::path& executable) {
  struct stat status {};
  if (::stat(executable.c_str(), &status) != 0) return 0755;
  // Keeps the permission bits with set-user-ID, set-group-ID and sticky, and drops the file type:
  // a regular file's 0100751 becomes 0751.
  return status.st_mode & 07777;
}

}  // namespace

// Gives for example "linux-x86_64". The text has to equal both the manifest's platform key and the
// target in the signed comment, so changing its form would cut this build off from its releases.
std::string release_target() {
  struct utsname names {};
  if (::uname(&names) != 0) return "linux-unknown";
  return std::string("linux-") + names.machine;
}

// A usable variable replaces the whole configured list with one endpoint. An unset, empty or
// non-UTF-8 value leaves the list as it was. The scheme is not looked at here, since the check
// does that for every endpoint.
std::vector<std::string> updater_endpoints(std::vector<std::string> configured, const Environment& environment) {
  std::optional<std::string> set = environment.get("QUELT_UPDATER_ENDPOINT");
  if (!set || set->empty() || !core::is_utf8(*set)) return configured;
  return {std::move(*set)};
}

void SelfUpdater::check(std::function<void(webview_shell::Result<std::optional<webview_shell::UpdateInfo>>)> done) {
  if (settings_.endpoints.empty()) return done(unexpected(std::string("no updater endpoint is configured")));
  // The whole list is examined before any request is sent, so one unacceptable endpoint refuses
  // the check even when an earlier one would have answered.
  for (const std::string& endpoint : settings_.endpoints) {
    webview_shell::Result<void> secure = check_updater_endpoint(endpoint);
    if (!secure) return done(unexpected(std::move(secure).error()));
  }
  ServiceLoop& loop = service_loop();
  // The callback holds the shared state and a copy of the version instead of `this`, so it does
  // not depend on the updater still existing when the reply arrives.
  loop.spawn<core::Result<ReleaseManifest, std::string>>(
      fetch_first_manifest(settings_.endpoints, settings_.make_client, settings_.target, loop),
      [state = state_, current_version = settings_.current_version,
       done = std::move(done)](core::Result<ReleaseManifest, std::string> manifest) {
        if (!manifest) return done(unexpected(std::move(manifest).error()));
        const std::optional<VersionTriple> running = parse_version(current_version);
        const std::optional<VersionTriple> offered = parse_version(manifest->version);
        std::unique_lock lock(state->mutex);
        // A version that cannot be parsed, on either side, counts as nothing newer and not as an
        // error. With 0.2.0 running, an offered 0.3.0 passes and 0.2.0 does not.
        if (!running || !offered || *offered <= *running) {
          // Withdraws what an earlier check found, so that an install cannot use an offer that the
          // latest manifest no longer makes.
          state->found.reset();
          // The lock is released before the callback runs, because the callback may start an
          // install, which takes the same mutex.
          lock.unlock();
          return done(std::optional<webview_shell::UpdateInfo>());
        }
        // Copied and not moved, since the manifest's version is still read for the answer below.
        state->found = *manifest;
        lock.unlock();
        done(std::optional<webview_shell::UpdateInfo>(webview_shell::UpdateInfo{manifest->version, current_version}));
      });
}

void SelfUpdater::download_and_install(std::function<void(const webview_shell::DownloadEvent&)> on_event,
                                       std::function<void(webview_shell::Result<void>)> done) {
  // The exchange tests and claims the flag in one step, so of two simultaneous calls just one goes
  // on. The refused call must not go through `finish`, which would clear the flag of the install
  // that is running.
  if (state_->installing.exchange(true)) return done(unexpected(std::string("an update is already being installed")));
  // The next install may start once this one has answered or failed to start.
  auto finish = [state = state_, done = std::move(done)](core::Result<void, std::string> installed) {
    // Cleared before the answer is given, so the callback itself can start the next install.
    state->installing = false;
    done(std::move(installed));
  };
  std::optional<ReleaseManifest> release;
  {
    std::lock_guard lock(state_->mutex);
    // The offer is copied under the lock, and a check that ends meanwhile cannot change the
    // release this install works on.
    release = state_->found;
  }
  if (!release) return finish(unexpected(std::string("no newer release was found to install")));
  if (!settings_.executable) return finish(unexpected(std::string("the program's own file is unknown")));
  core::Result<MinisignPublicKey, std::string> key = configured_key(settings_.pubkey);
  if (!key) return finish(unexpected(std::move(key).error()));
  core::Result<MinisignSignature, std::string> signature = release_signature(release->signature);
  if (!signature) return finish(unexpected(std::move(signature).error()));
  core::Result<HttpClient, std::string> client = settings_.make_client();
  if (!client) return finish(unexpected(std::move(client).error()));

  // Before a byte is fetched: the signed comment must name this offer, this build's platform
  // and a newer version, so that a genuinely signed older release is not installed under a
  // newer manifest.
  core::Result<void, std::string> vouched = verify_trusted_comment(*key, *signature);
  // The comment's fields are read only after its signature has matched, because until then the
  // version and target in it could be anybody's text.
  if (!vouched) return finish(unexpected(std::move(vouched).error()));
  core::Result<SignedRelease, std::string> named = read_signed_release(signature->trusted_comment);
  if (!named) return finish(unexpected(std::move(named).error()));
  // Compares with the version kept by the check, which is the one that was reported to the caller.
  core::Result<void, std::string> offered =
      check_signed_release(*named, release->version, settings_.target, settings_.current_version);
  if (!offered) return finish(unexpected(std::move(offered).error()));

  const std::filesystem::path& executable = *settings_.executable;
  ServiceLoop& loop = service_loop();
  // From here on `finish` belongs to the loop and runs when the install has settled. The refusals
  // above called it directly, so `done` may also run before this method returns.
  loop.spawn<core::Result<void, std::string>>(
      install_and_settle(std::move(*client), release->url, std::move(*key), std::move(*signature), executable,
                         executable_mode(executable), std::move(on_event), loop),
      std::move(finish));
}

}  // namespace quelt::host
