#pragma once

// The commands of the shell's own services: the REST proxy, saving attachments and the shared
// files. The first two answer from the service loop once the server has answered (the dialog
// opens from the main thread), the shared files on the main thread.

#include <quelt/host/invoke_handler.hpp>
#include <webview_shell/app.hpp>
#include <webview_shell/invoke.hpp>

namespace quelt::host {

void rest_request_command(webview_shell::App& app, webview_shell::Invoke& call, const CommandContext& context);
void download_attachment_command(webview_shell::App& app, webview_shell::Invoke& call, const CommandContext& context);
void shared_file_chunk_command(webview_shell::App& app, webview_shell::Invoke& call, const CommandContext& context);
void shared_files_clear_command(webview_shell::App& app, webview_shell::Invoke& call, const CommandContext& context);

}  // namespace quelt::host
