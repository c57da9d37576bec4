#pragma once

// The engine's application handle over the running shell: events go to every web view in
// order, the data folder is the application's own, notification frames become desktop
// notifications (shown from the main thread, which the call only posts to). Calls may come
// from any thread until `detach`; after it they reach nothing. Besides the engine, the package
// update download's progress goes out through it.

#include <quelt/host/app_folders.hpp>
#include <quelt/host/app_handle.hpp>
#include <quelt/host/desktop_notifications.hpp>
#include <webview_shell/app.hpp>

#include <mutex>

namespace quelt::host {

class ShellAppHandle final : public AppHandle {
 public:
  // The shell's application must stay until `detach` has returned.
  ShellAppHandle(webview_shell::App& app, core::Result<AppFolders, std::string> folders,
                 NotificationSettings notifications)
      : app_(&app), folders_(std::move(folders)), notifications_(std::move(notifications)) {}

  core::Result<void, std::string> emit(std::string_view event, std::string payload_json) override;
  core::Result<void, std::string> emit(std::string_view event, std::string payload_json,
                                       std::function<void()> taken) override;
  core::Result<std::filesystem::path, std::string> app_data_dir() const override;
  void notify_incoming_message(const core::JsonValue& frame) override;

  // From then on events are refused and notifications dropped, so the application may go.
  // Waits for a call in progress, which never waits for another thread.
  void detach();

 private:
  mutable std::mutex mutex_;
  webview_shell::App* app_;
  core::Result<AppFolders, std::string> folders_;
  NotificationSettings notifications_;
};

}  // namespace quelt::host
