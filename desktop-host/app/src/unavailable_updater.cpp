/*
 * An updater that keeps no state and answers both requests at once with the same error text.
 */
#include "unavailable_updater.hpp"

namespace quelt::host {

namespace {
constexpr const char* unavailable = "self-update is not available in this build";
}

webview_shell::Result<std::optional<webview_shell::UpdateInfo>> UnavailableUpdater::check() {
  return webview_shell::unexpected(std::string(unavailable));
}

// The progress callback is left unnamed because it is never called.
webview_shell::Result<void> UnavailableUpdater::download_and_install(
    const std::function<void(const webview_shell::DownloadEvent&)>&) {
  return webview_shell::unexpected(std::string(unavailable));
}

}  // namespace quelt::host
