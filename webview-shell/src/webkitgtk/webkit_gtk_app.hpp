#pragma once

// The application over GTK 3 and WebKitGTK: one web context with persistent website data,
// the application's own scheme and the asynchronous ones, the loopback entry point, the
// windows, and the one main-thread queue that every reply, response and event goes through.

#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <webview_shell/app_builder.hpp>

#include "bridge_script.hpp"
#include "dispatcher.hpp"
#include "gobject_ref.hpp"
#include "loopback_server.hpp"
#include "main_thread_queue.hpp"
#include "origin.hpp"

namespace webview_shell {

class WebViewWindow;

class WebKitGtkApp final : public Application {
 public:
  WebKitGtkApp(AppConfig config, std::string page_global, Dispatcher dispatcher, SetupHook setup,
               std::shared_ptr<ManagedState> state);
  ~WebKitGtkApp() override;

  // The parts of building that can fail: the web context, the schemes, the loopback entry.
  Result<void> start(std::vector<AppBuilder::Scheme> schemes);

  std::shared_ptr<Window> window(std::string_view label) override;
  Result<void> emit(std::string_view event, std::string payload_json) override;
  Result<void> emit(std::string_view event, std::string payload_json, std::function<void()> taken) override;
  void post(std::function<void()> job) override { queue_->post(std::move(job)); }
  Result<void> run_on_main(std::function<void()> job) override;
  TaskRuntime& runtime() override { return runtime_; }
  ManagedState& state() override { return *state_; }
  const std::filesystem::path& data_dir() const override { return config_.data_dir; }
  void exit(int code) override;
  void restart() override;
  Result<int> run() override;

  // For the windows, on the main thread.
  void handle_message(WebViewWindow& window, const std::string& text);
  void window_closed(const std::string& label);
  const LocalOrigins& app_pages() const { return app_pages_; }
  void open_external(const std::string& uri) const;
  const ScriptDialogLabels& script_dialog_labels() const { return config_.script_dialog_labels; }

 private:
  void open_window(const WindowConfig& window_config);
  std::string start_url(const WindowConfig& window_config) const;

  AppConfig config_;
  Dispatcher dispatcher_;
  SetupHook setup_;
  std::shared_ptr<ManagedState> state_;
  std::shared_ptr<MainThreadQueue> queue_;
  // The pages that may hold a window, use the bridge and capture; not the schemes that only
  // serve media.
  LocalOrigins app_pages_;
  BridgeSettings bridge_;
  GObjectRef<WebKitWebContext> context_;
  std::unique_ptr<LoopbackServer> loopback_;
  std::mutex windows_mutex_;
  std::map<std::string, std::shared_ptr<WebViewWindow>, std::less<>> windows_;
  int exit_code_ = 0;
  bool restart_ = false;
  // Last, so that it is destroyed first: its tasks finish while the rest still exists.
  TaskRuntime runtime_;
};

}  // namespace webview_shell
