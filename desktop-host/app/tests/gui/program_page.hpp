#pragma once

// The program's composition for a window test against a fake server: a fresh home, the
// generated context, the dialog and process plugins, the setup hook and the command table.
// Runs one script in the main window's page once it has loaded and gives what it returned.

#include <functional>
#include <string>

#include <quelt/base/result.hpp>
#include <webview_shell/app_builder.hpp>

namespace quelt::host::testing {

// `compose` adds what the test needs (a scheme, say) before the application is built.
core::Result<std::string, std::string> run_program_page(const std::string& server_url, const std::string& script,
                                                        const std::function<void(webview_shell::AppBuilder&)>& compose);

}  // namespace quelt::host::testing
