#pragma once

// The program's IPC command table: the page's calls by name (whole name, byte for byte) to the
// program's commands. Arguments are read in each command's parameter order, injected
// parameters (the managed ServerUrl, MediaToken and EngineHandle) first, and the first one that
// cannot be read answers the call. Names the table does not hold are left to the shell, which
// answers "Command <name> not found".
//
// Synchronous commands (app_config, set_server_url, engine_set_token, the ws_ ones and the
// shared files) run on the main thread; the ws_ commands and engine_set_token only post to the
// engine. The engine commands with an answer post their request on the main thread in call
// order, and the engine's answer is handed to the page when it comes: no thread waits for it.
// rest_request reads its request on the shell's runtime; it, download_attachment (after its
// dialog), check_update and download_update then wait for the server as tasks of the service
// loop (quelt/host/service_loop.hpp), so slow requests hold none of the runtime's threads;
// download_update's progress goes to every web view as "android://update-download", through
// the engine's application handle.

#include <string>

#include <quelt/base/result.hpp>
#include <quelt/host/app_folders.hpp>
#include <quelt/host/environment.hpp>
#include <webview_shell/app_builder.hpp>

namespace quelt::host {

// What the commands need of the program beyond the managed state.
struct CommandContext {
  std::string version;                            // the package version, "0.2.0"
  core::Result<AppFolders, std::string> folders;  // the "server-url" setting, staging, the shared files
  const Environment* environment = &process_environment();
};

webview_shell::InvokeHandler invoke_handler(CommandContext context);

}  // namespace quelt::host
