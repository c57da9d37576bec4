/*
 * Creates the states shared by the commands and the engine, and takes the engine down again at the
 * end. The setup hook fills the application's state map; release_engine finds the engine and its
 * handle there by type, so it needs no other link to the hook.
 */
#include <quelt/host/engine_thread.hpp>
#include <quelt/host/media_token.hpp>
#include <quelt/host/server_url.hpp>
#include <quelt/host/setup_app.hpp>
#include <quelt/host/shell_app_handle.hpp>

#include <unistd.h>

#include <cstdio>

namespace quelt::host {

webview_shell::SetupHook setup_app(core::Result<AppFolders, std::string> folders, const Environment& environment,
                                   NotificationSettings notifications) {
  // The environment is captured by reference, so it must still exist when the hook runs.
  return [folders = std::move(folders), &environment,
          notifications = std::move(notifications)](webview_shell::App& app) -> webview_shell::Result<void> {
    app.state().manage(std::make_shared<ServerUrl>(initial_server_url(folders, environment)));
    app.state().manage(std::make_shared<MediaToken>());
    auto handle = std::make_shared<ShellAppHandle>(app, folders, notifications);
    app.state().manage(handle);
    // The same object under its base type, as lookups go by type; release_engine needs the
    // concrete one for detach.
    app.state().manage(std::static_pointer_cast<AppHandle>(handle));
    app.state().manage(std::make_shared<EngineHandle>(start_engine_thread(handle)));
    return {};
  };
}

void release_engine(webview_shell::App& app, std::chrono::milliseconds limit) {
  if (std::shared_ptr<EngineHandle> engine = app.state().get<EngineHandle>()) {
    // Bounded: an engine held up by a stalled server must not keep the program alive once its
    // window is gone. The store's transactions leave an unfinished step harmless.
    auto [reply, answer] = one_shot<Answer<void>>();
    // When the command cannot be posted no answer will come, so the wait is skipped.
    if (engine->post(EngineCommand::Disconnect{std::move(reply)})) (void)answer.wait_for(limit);
  }
  if (std::shared_ptr<ShellAppHandle> handle = app.state().get<ShellAppHandle>()) handle->detach();
}

void end_process(webview_shell::App& app, int code, std::chrono::milliseconds limit) {
  release_engine(app, limit);
  // _exit does not flush stdio buffers, so text still held in them would be lost without this.
  std::fflush(nullptr);
  ::_exit(code);
}

}  // namespace quelt::host
