#include <quelt/host/rest_request.hpp>
#include <quelt/host/save_attachment.hpp>
#include <quelt/host/service_loop.hpp>
#include <quelt/host/shared_files.hpp>
#include <quelt/host/shared_http_client.hpp>
#include <webview_shell/save_dialog.hpp>

#include <filesystem>
#include <memory>

#include "call_reader.hpp"
#include "service_commands.hpp"

namespace quelt::host {

using webview_shell::App;
using webview_shell::Invoke;
using webview_shell::InvokeResponder;

void shared_file_chunk_command(App& app, Invoke& call, const CommandContext& context) {
  CallReader in(app, call);
  auto path = in.text("path");
  auto offset = in.unsigned_integer("offset");
  auto length = in.unsigned_integer("length");
  if (in.failed(call.responder)) return;
  auto chunk = shared_file_chunk(context.folders, path, offset, length);
  if (!chunk) return call.responder.reject(std::move(chunk).error());
  call.responder.resolve(json_text(*chunk));
}

void shared_files_clear_command(App&, Invoke& call, const CommandContext& context) {
  auto cleared = shared_files_clear(context.folders);
  if (!cleared) return call.responder.reject(std::move(cleared).error());
  call.responder.resolve("null");
}

// The request is read on the runtime: an upload's slice is megabytes of base64 that the main
// thread should not parse. The server URL is read there too; the exchange then runs on the
// service loop, holding no runtime thread while it waits for the server.
void rest_request_command(App& app, Invoke& call, const CommandContext&) {
  std::shared_ptr<ServerUrl> state = app.state().get<ServerUrl>();
  if (!state) return call.responder.reject(state_not_managed_text(call.request.command, "state"));
  app.runtime().spawn([state, call = std::move(call)]() mutable {
    const IpcArgs args(call.request.command, call.request.args_json);
    auto request = args.record<RestRequest>("request", read_rest_request);
    if (!request) return call.responder.reject(std::move(request).error());
    auto responder = std::make_shared<InvokeResponder>(std::move(call.responder));
    ServiceLoop& loop = service_loop();
    loop.spawn<core::Result<RestReply, std::string>>(
        host::rest_request(shared_http_client(), current_server_url(*state), std::move(*request), loop),
        [responder](core::Result<RestReply, std::string> reply) {
          if (!reply) return responder->reject(std::move(reply).error());
          std::string json;
          write_rest_reply(json, *reply);
          responder->resolve(std::move(json));
        });
  });
}

// The dialog holds no thread while it is open, and the download none while it waits for the
// server: the dialog's answer starts the download on the service loop. The server URL is read
// before the dialog opens.
void download_attachment_command(App& app, Invoke& call, const CommandContext& context) {
  CallReader in(app, call);
  auto dialog = in.state<webview_shell::SaveDialog>("app");
  auto state = in.state<ServerUrl>("state");
  auto path = in.text("path");
  auto suggested = in.text("suggestedName");
  if (in.failed(call.responder)) return;
  // Whatever the page suggests, the dialog and the staging folder see one file name.
  std::string suggested_name = safe_file_name(suggested);
  auto url = attachment_url(*state, path);
  if (!url) return call.responder.reject(std::move(url).error());
  auto responder = std::make_shared<InvokeResponder>(std::move(call.responder));
  dialog->pick(webview_shell::SaveDialogOptions{{}, suggested_name},
               [url = std::move(*url), folders = context.folders, suggested_name,
                responder](std::optional<std::filesystem::path> chosen) {
                 std::optional<SaveTarget> picked;
                 if (chosen) picked = SaveTarget(std::move(*chosen));
                 ServiceLoop& loop = service_loop();
                 loop.spawn<core::Result<DownloadResult, std::string>>(
                     save_attachment(shared_http_client(), url, std::move(picked), folders, suggested_name, loop),
                     [responder](core::Result<DownloadResult, std::string> saved) {
                       if (!saved) return responder->reject(std::move(saved).error());
                       responder->resolve(download_result_to_json(*saved));
                     });
               });
}

}  // namespace quelt::host
