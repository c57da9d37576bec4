#pragma once

// The generated application context: the configuration, the embedded front end, the default
// window icon, the package information and the main window's permission set. It is built
// once, before the shell exists, and then handed to the shell whole.

#include <memory>
#include <optional>
#include <webview_shell/app_builder.hpp>

#include <quelt/host/embedded_assets.hpp>
#include <quelt/host/frontend_assets.hpp>
#include <quelt/host/shell_config.hpp>

namespace quelt::host {

struct AppContext {
  ShellConfig config;
  std::shared_ptr<const EmbeddedAssets> assets;
  webview_shell::WindowIcon default_window_icon;  // lent from constant data
  PackageInfo package;
  MainWindowCapability main_window_capability;
};

// Builds the context from constants; the asset tables are its only input. Allocates, and
// cannot fail otherwise.
AppContext build_app_context(FrontendAssets assets);

// The body of the thread that builds the context (a large stack: the generated builders are
// large functions); leaves the context in the slot for the thread that joins it.
void app_context_thread_main(std::optional<AppContext>& slot, FrontendAssets assets);

}  // namespace quelt::host
