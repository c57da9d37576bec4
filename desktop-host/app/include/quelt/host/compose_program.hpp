#pragma once

// The program's composition of the shell, which run() builds and the window tests run as it
// is: the plugins in their order (notification, dialog, the program's updater, process), the
// "quelt-media" scheme for media elements through the loopback entry point, the setup hook
// and the command table. What a test may replace is in ProgramParts.

#include <quelt/base/result.hpp>
#include <quelt/host/app_context.hpp>
#include <quelt/host/app_folders.hpp>
#include <quelt/host/desktop_notifications.hpp>
#include <quelt/host/environment.hpp>
#include <quelt/host/media_scheme.hpp>
#include <quelt/host/self_updater.hpp>
#include <webview_shell/app_builder.hpp>

#include <string>

namespace quelt::host {

struct ProgramParts {
  core::Result<AppFolders, std::string> folders;
  const Environment* environment = &process_environment();
  std::string version;          // the package's
  SelfUpdaterSettings updater;  // the release manifest, its key, the executable to replace
  NotificationSettings notifications;
  MediaWarnings media_warnings;  // none in the program: its refusals are written nowhere
};

// The parts as the program takes them from the generated context and the environment.
ProgramParts program_parts(const AppContext& context, core::Result<AppFolders, std::string> folders,
                           const Environment& environment);

void compose_program(webview_shell::AppBuilder& builder, ProgramParts parts);

}  // namespace quelt::host
