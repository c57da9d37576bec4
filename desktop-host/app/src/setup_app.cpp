#include <quelt/host/engine_thread.hpp>
#include <quelt/host/media_token.hpp>
#include <quelt/host/server_url.hpp>
#include <quelt/host/setup_app.hpp>
#include <quelt/host/shell_app_handle.hpp>

namespace quelt::host {

webview_shell::SetupHook setup_app(core::Result<AppFolders, std::string> folders, const Environment& environment,
                                   NotificationSettings notifications) {
  return [folders = std::move(folders), &environment,
          notifications = std::move(notifications)](webview_shell::App& app) -> webview_shell::Result<void> {
    app.state().manage(std::make_shared<ServerUrl>(initial_server_url(folders, environment)));
    app.state().manage(std::make_shared<MediaToken>());
    auto handle = std::make_shared<ShellAppHandle>(app, folders, notifications);
    app.state().manage(handle);
    app.state().manage(std::make_shared<EngineHandle>(start_engine_thread(handle)));
    return {};
  };
}

void release_engine(webview_shell::App& app) {
  if (std::shared_ptr<EngineHandle> engine = app.state().get<EngineHandle>()) {
    (void)engine_request(*engine, EngineCommand::Disconnect{});
  }
  if (std::shared_ptr<ShellAppHandle> handle = app.state().get<ShellAppHandle>()) handle->detach();
}

}  // namespace quelt::host
