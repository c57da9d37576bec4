#pragma once

// The program's own updater behind the shell's updater plugin (Linux): the release manifest
// from the configured https endpoint, the release downloaded beside the executable with its
// progress reported (update_file.hpp), its minisign signature verified against the configured
// key before anything is installed, then the executable replaced in one rename. The page
// restarts the program through the process plugin afterwards.
//
// check() finds a release only when its version is newer than the running one (compared as
// version triples); download_and_install() installs only what the last check found, and only
// when the signature's trusted comment names that version, this build's target and a version
// newer than the running one (signed_release.hpp), one install at a time. Neither waits: the
// exchanges run as tasks on the service loop (service_loop.hpp), which calls `done` with the
// result or a plain text; a failed install leaves the executable as it was and removes its
// download. What the work needs is its own, so the updater may go before its work ends.

#include <quelt/host/environment.hpp>
#include <quelt/host/release_manifest.hpp>
#include <quelt/http/http_client.hpp>
#include <webview_shell/updater.hpp>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quelt::host {

struct SelfUpdaterSettings {
  std::vector<std::string> endpoints;  // release manifest URLs, tried in order
  std::string pubkey;                  // base64 of the minisign public-key file
  std::string current_version;
  std::string target;  // the manifest's platform key, release_target()
  std::optional<std::filesystem::path> executable;
  std::function<core::Result<core::HttpClient, std::string>()> make_client;  // one per request
};

// "linux-" and the machine's architecture, e.g. "linux-x86_64".
std::string release_target();

// The release manifest URLs to use: QUELT_UPDATER_ENDPOINT, when it is set to UTF-8 text that is
// not empty, replaces the configured ones (the demo run points it at the fake server's manifest).
// Whatever it names is still checked as any endpoint is: https only, and the configured key signs.
std::vector<std::string> updater_endpoints(std::vector<std::string> configured, const Environment& environment);

class SelfUpdater final : public webview_shell::Updater {
 public:
  explicit SelfUpdater(SelfUpdaterSettings settings) : settings_(std::move(settings)) {}

  void check(std::function<void(webview_shell::Result<std::optional<webview_shell::UpdateInfo>>)> done) override;
  void download_and_install(std::function<void(const webview_shell::DownloadEvent&)> on_event,
                            std::function<void(webview_shell::Result<void>)> done) override;

 private:
  // Shared with the work in flight.
  struct State {
    std::mutex mutex;
    std::optional<ReleaseManifest> found;  // under mutex
    std::atomic<bool> installing{false};
  };

  SelfUpdaterSettings settings_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace quelt::host
