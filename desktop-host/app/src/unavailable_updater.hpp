#pragma once

// The shell updater's place until the program's self-updater lands: every request fails
// with a plain text, so the page's update check reports it and offers nothing.

#include <webview_shell/updater.hpp>

namespace quelt::host {

class UnavailableUpdater final : public webview_shell::Updater {
 public:
  webview_shell::Result<std::optional<webview_shell::UpdateInfo>> check() override;
  webview_shell::Result<void> download_and_install(
      const std::function<void(const webview_shell::DownloadEvent&)>& on_event) override;
};

}  // namespace quelt::host
