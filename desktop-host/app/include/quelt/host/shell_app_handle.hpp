#pragma once

// The engine's application handle over the running shell: events go to every web view in
// order, the data folder is the application's own, notification frames become desktop
// notifications.

#include <quelt/host/app_folders.hpp>
#include <quelt/host/app_handle.hpp>
#include <quelt/host/desktop_notifications.hpp>
#include <webview_shell/app.hpp>

namespace quelt::host {

class ShellAppHandle final : public AppHandle {
 public:
  // The shell's application must outlive the handle's users (the program never destroys it).
  ShellAppHandle(webview_shell::App& app, core::Result<AppFolders, std::string> folders,
                 NotificationSettings notifications)
      : app_(&app), folders_(std::move(folders)), notifications_(std::move(notifications)) {}

  core::Result<void, std::string> emit(std::string_view event, std::string payload_json) override;
  core::Result<std::filesystem::path, std::string> app_data_dir() const override;
  void notify_incoming_message(const core::JsonValue& frame) override;

 private:
  webview_shell::App* app_;
  core::Result<AppFolders, std::string> folders_;
  NotificationSettings notifications_;
};

}  // namespace quelt::host
