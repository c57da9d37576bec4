#pragma once

// The shell's application made from a composed builder and the generated context, as the
// program makes it.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include <webview_shell/app_builder.hpp>

#include <quelt/host/app_context.hpp>

namespace quelt::host {

// The application's own origin is "quelt://localhost"; its pages come from the embedded set.
inline constexpr std::string_view app_scheme = "quelt";

// Whether this build loads its pages from the development server (the QUELT_DEV_SERVER
// build option) instead of the embedded set.
bool dev_server_build();

// Sets the bridge's global and builds the application with the context's windows (on the
// page's background), window icon and permission set, the script dialogs' labels, the embedded pages under their content-security policy, and in a
// development build the development server as the pages' origin. data_dir holds the web
// views' website data; argv is what a restart runs again. On the main thread, with a display.
webview_shell::Result<std::unique_ptr<webview_shell::Application>> build_application(
    webview_shell::AppBuilder& builder, AppContext context, std::filesystem::path data_dir,
    std::vector<std::string> argv);

}  // namespace quelt::host
