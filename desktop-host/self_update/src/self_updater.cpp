#include <quelt/host/minisign.hpp>
#include <quelt/host/package_version.hpp>
#include <quelt/host/run_here.hpp>
#include <quelt/host/self_updater.hpp>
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
  core::Result<HttpResponse, std::string> response =
      co_await get_update_file(std::move(client), url, max_update_manifest, scheduler);
  if (!response) co_return unexpected(std::move(response).error());
  core::Result<std::string, core::HttpError> body = co_await response->bytes();
  if (!body) co_return unexpected(body.error().text());
  co_return read_release_manifest(*body, target);
}

// The release's bytes, written to `file` and kept for the signature check.
core::Task<core::Result<std::string, std::string>> fetch_release(
    HttpClient client, std::string url, UpdateFile* file,
    std::function<void(const webview_shell::DownloadEvent&)> on_event, Scheduler& scheduler) {
  core::Result<HttpResponse, std::string> response =
      co_await get_update_file(std::move(client), url, max_release_size, scheduler);
  if (!response) co_return unexpected(std::move(response).error());
  on_event(webview_shell::DownloadStarted{declared_length(*response)});
  std::string bytes;
  core::Result<void, std::string> streamed = co_await stream_into(
      *response, *file, [&bytes](std::string_view piece) { bytes.append(piece); },
      [&on_event](const DownloadEvent& event) {
        if (const auto* progress = std::get_if<DownloadProgress>(&event)) {
          on_event(webview_shell::DownloadProgress{progress->chunk_length});
        } else {
          on_event(webview_shell::DownloadFinished{});
        }
      });
  if (!streamed) co_return unexpected(std::move(streamed).error());
  co_return bytes;
}

core::Result<MinisignPublicKey, std::string> configured_key(const std::string& pubkey) {
  core::Result<std::string, std::string> file = decode_base64(pubkey);
  if (!file) return unexpected(std::string("the update key cannot be read"));
  return read_minisign_public_key(*file);
}

core::Result<MinisignSignature, std::string> release_signature(const std::string& signature) {
  core::Result<std::string, std::string> file = decode_base64(signature);
  if (!file) return unexpected(std::string("the update's signature cannot be read"));
  return read_minisign_signature(*file);
}

// The executable's permissions for its replacement; an ordinary program's when unknown.
mode_t executable_mode(const std::filesystem::path& executable) {
  struct stat status {};
  if (::stat(executable.c_str(), &status) != 0) return 0755;
  return status.st_mode & 07777;
}

struct InstallingFlag {
  std::atomic<bool>& flag;
  ~InstallingFlag() { flag = false; }
};
}  // namespace

std::string release_target() {
  struct utsname names {};
  if (::uname(&names) != 0) return "linux-unknown";
  return std::string("linux-") + names.machine;
}

std::vector<std::string> updater_endpoints(std::vector<std::string> configured, const Environment& environment) {
  std::optional<std::string> set = environment.get("QUELT_UPDATER_ENDPOINT");
  if (!set || set->empty() || !core::is_utf8(*set)) return configured;
  return {std::move(*set)};
}

webview_shell::Result<std::optional<webview_shell::UpdateInfo>> SelfUpdater::check() {
  if (settings_.endpoints.empty()) return unexpected(std::string("no updater endpoint is configured"));
  for (const std::string& endpoint : settings_.endpoints) {
    webview_shell::Result<void> secure = check_updater_endpoint(endpoint);
    if (!secure) return unexpected(std::move(secure).error());
  }
  core::Result<ReleaseManifest, std::string> manifest = unexpected(std::string());
  for (const std::string& endpoint : settings_.endpoints) {
    core::Result<HttpClient, std::string> client = settings_.make_client();
    if (!client) return unexpected(std::move(client).error());
    manifest = run_here<core::Result<ReleaseManifest, std::string>>([&](Scheduler& scheduler) {
      return fetch_manifest(std::move(*client), endpoint, settings_.target, scheduler);
    });
    if (manifest) break;
  }
  if (!manifest) return unexpected(std::move(manifest).error());

  const std::optional<VersionTriple> running = parse_version(settings_.current_version);
  const std::optional<VersionTriple> offered = parse_version(manifest->version);
  std::lock_guard lock(mutex_);
  if (!running || !offered || *offered <= *running) {
    found_.reset();
    return std::optional<webview_shell::UpdateInfo>();
  }
  found_ = *manifest;
  return std::optional<webview_shell::UpdateInfo>(
      webview_shell::UpdateInfo{manifest->version, settings_.current_version});
}

webview_shell::Result<void> SelfUpdater::download_and_install(
    const std::function<void(const webview_shell::DownloadEvent&)>& on_event) {
  if (installing_.exchange(true)) return unexpected(std::string("an update is already being installed"));
  InstallingFlag installing{installing_};
  std::optional<ReleaseManifest> release;
  {
    std::lock_guard lock(mutex_);
    release = found_;
  }
  if (!release) return unexpected(std::string("no newer release was found to install"));
  if (!settings_.executable) return unexpected(std::string("the program's own file is unknown"));
  core::Result<MinisignPublicKey, std::string> key = configured_key(settings_.pubkey);
  if (!key) return unexpected(std::move(key).error());
  core::Result<MinisignSignature, std::string> signature = release_signature(release->signature);
  if (!signature) return unexpected(std::move(signature).error());
  core::Result<HttpClient, std::string> client = settings_.make_client();
  if (!client) return unexpected(std::move(client).error());

  // Before a byte is fetched: the signed comment must name this offer, this build's platform
  // and a newer version, so that a genuinely signed older release is not installed under a
  // newer manifest.
  core::Result<void, std::string> vouched = verify_trusted_comment(*key, *signature);
  if (!vouched) return unexpected(std::move(vouched).error());
  core::Result<SignedRelease, std::string> named = read_signed_release(signature->trusted_comment);
  if (!named) return unexpected(std::move(named).error());
  core::Result<void, std::string> offered =
      check_signed_release(*named, release->version, settings_.target, settings_.current_version);
  if (!offered) return unexpected(std::move(offered).error());

  // Beside the executable, so that the rename stays on one file system.
  const std::filesystem::path& executable = *settings_.executable;
  core::Result<UpdateFile, std::string> file = UpdateFile::create_beside(executable);
  if (!file) return unexpected(std::move(file).error());
  core::Result<std::string, std::string> bytes =
      run_here<core::Result<std::string, std::string>>([&](Scheduler& scheduler) {
        return fetch_release(std::move(*client), release->url, &*file, on_event, scheduler);
      });
  if (!bytes) return unexpected(std::move(bytes).error());
  core::Result<void, std::string> verified = verify_minisign(*key, *signature, *bytes);
  if (!verified) return unexpected(std::move(verified).error());
  core::Result<void, std::string> mode = file->set_mode(executable_mode(executable));
  if (!mode) return unexpected(std::move(mode).error());
  core::Result<void, std::string> committed = file->commit();
  if (!committed) return unexpected(std::move(committed).error());
  return {};
}

}  // namespace quelt::host
