#pragma once

// What the generator writes from shell-config/ (shell_context_config.cpp in the build tree).

#include <webview_shell/app_builder.hpp>

#include <quelt/host/shell_config.hpp>

namespace quelt::host::generated {

ShellConfig shell_config();
PackageInfo package_info();
MainWindowCapability main_window_capability();
// 32 x 32 pixels in constant data.
webview_shell::WindowIcon default_window_icon();

}  // namespace quelt::host::generated
