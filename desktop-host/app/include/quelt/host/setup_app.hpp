#pragma once

// The setup hook: installs the managed states the commands look up, in this order: the
// server URL of start-up, a media token that holds no token, the engine's application handle
// (also as AppHandle, through which the package update's progress goes out), and the handle of
// the engine thread it starts. Runs once on the main thread before any command is served; it always
// succeeds (an engine thread that cannot be created ends the program). The engine's desktop
// notifications are shown with `notifications`.

#include <quelt/host/app_folders.hpp>
#include <quelt/host/desktop_notifications.hpp>
#include <quelt/host/environment.hpp>
#include <webview_shell/app_builder.hpp>

#include <chrono>

namespace quelt::host {

webview_shell::SetupHook setup_app(core::Result<AppFolders, std::string> folders, const Environment& environment,
                                   NotificationSettings notifications);

// After the event loop has ended and before the application goes: disconnects the engine,
// waiting for its answer at most `limit`, and detaches the application handle, so that the
// engine thread, which ends on its own later, never reaches a destroyed application. Does
// nothing when the setup hook has not run.
void release_engine(webview_shell::App& app, std::chrono::milliseconds limit = std::chrono::seconds(2));

// After the event loop has ended: releases the engine as above, then ends the process with
// `code` at once, no destructor or exit handler running: the engine and service threads may
// still be using the HTTP client, OpenSSL and the application, and nothing is torn down under
// them.
[[noreturn]] void end_process(webview_shell::App& app, int code,
                              std::chrono::milliseconds limit = std::chrono::seconds(2));

}  // namespace quelt::host
