/*
 * Looks up each call from the page by command name and runs the matching function. A command reads
 * its states and arguments through CallReader, asks failed() once, and then answers at once or
 * moves the responder into a shared pointer for a later callback. Engine requests are posted
 * before the command returns, so the queue keeps the order of the calls, while update checks and
 * downloads run on the service loop. After a function has taken the call, its responder may be
 * moved from and must not be used again.
 */
#include <quelt/host/app_config.hpp>
#include <quelt/host/app_handle.hpp>
#include <quelt/host/client_frames.hpp>
#include <quelt/host/device_info.hpp>
#include <quelt/host/engine_handle.hpp>
#include <quelt/host/invoke_handler.hpp>
#include <quelt/host/media_token.hpp>
#include <quelt/host/package_update.hpp>
#include <quelt/host/posted_request.hpp>
#include <quelt/host/server_url.hpp>
#include <quelt/host/service_loop.hpp>
#include <quelt/host/update_manifest_url.hpp>
#include <quelt/json/json_writer.hpp>
#include <quelt/records/draft.hpp>

#include <array>
#include <memory>

#include "call_reader.hpp"
#include "service_commands.hpp"

namespace quelt::host {

namespace {
using webview_shell::App;
using webview_shell::Invoke;
using webview_shell::InvokeResponder;

// Success without a value is answered with the JSON text null, so the page gets an answer for it
// too.
void reply(InvokeResponder& responder, Answer<void> answer) {
  if (!answer) return responder.reject(std::move(answer).error());
  responder.resolve("null");
}
// The text is wrapped as a JSON string even when it is JSON itself: the engine's text null reaches
// the page as "null" in quotes.
void reply(InvokeResponder& responder, Answer<std::string> answer) {
  if (!answer) return responder.reject(std::move(answer).error());
  responder.resolve(json_text(*answer));
}
// The number is written bare, without quotes, so 0 is answered as 0.
void reply(InvokeResponder& responder, Answer<std::uint64_t> answer) {
  if (!answer) return responder.reject(std::move(answer).error());
  std::string number;
  core::write_json_unsigned(number, *answer);
  responder.resolve(std::move(number));
}

// The request is already queued; its answer goes to the page when it comes, and no thread
// waits for it in between.
template <typename Value>
void answer_when_ready(Invoke& call, PostedRequest<Value> posted) {
  // PostedRequest::then takes a std::function, which must be copyable, so the responder is shared
  // instead of moved into the lambda.
  auto responder = std::make_shared<InvokeResponder>(std::move(call.responder));
  // If the post failed, the callback runs here before then() returns; otherwise it runs later on
  // the engine thread.
  std::move(posted).then([responder](Value answer) { reply(*responder, std::move(answer)); });
}

// Commands with only the engine handle injected and no JSON argument.
template <typename Request>
void plain_engine_request(App& app, Invoke& call, const CommandContext&) {
  CallReader in(app, call);
  // The state is found by its type. The name "handle" only goes into the error text, and a key of
  // that name in the arguments is not looked at.
  auto handle = in.state<EngineHandle>("handle");
  if (in.failed(call.responder)) return;
  // Request{} has no working reply yet; post_engine_request puts a fresh one in before it posts.
  answer_when_ready(call, post_engine_request(*handle, Request{}));
}

void app_config_command(App& app, Invoke& call, const CommandContext& context) {
  CallReader in(app, call);
  auto state = in.state<ServerUrl>("state");
  if (in.failed(call.responder)) return;
  std::string json;
  // The URL, the environment and the device info are read anew for each call, so a changed server
  // URL shows in the next answer.
  write_app_config(json, app_config(*state, *context.environment, context.version, collect_device_info()));
  call.responder.resolve(std::move(json));
}

// Stores the server URL the page sends. A refused text is answered with the error from the free
// function set_server_url.
void set_server_url_command(App& app, Invoke& call, const CommandContext& context) {
  CallReader in(app, call);
  auto state = in.state<ServerUrl>("state");
  auto url = in.text("url");
  if (in.failed(call.responder)) return;
  auto stored = set_server_url(context.folders, *state, url);
  if (!stored) return call.responder.reject(std::move(stored).error());
  call.responder.resolve(json_text(*stored));
}

// Hands the session's data to the engine and its token to the media scheme. The token stays stored
// when the engine later answers with an error.
void engine_connect(App& app, Invoke& call, const CommandContext&) {
  CallReader in(app, call);
  auto handle = in.state<EngineHandle>("handle");
  auto media_token = in.state<MediaToken>("mediaToken");
  auto token = in.text("token");
  auto user_id = in.text("userId");
  auto server_url = in.text("serverUrl");
  auto channels_json = in.text("channelsJson");
  if (in.failed(call.responder)) return;
  // Before the post: the media scheme has the new token even when the engine is gone.
  media_token_set(*media_token, token);
  // The token is moved into the request here, so it has to be stored for the media scheme first.
  // The last {} is the reply, filled in by post_engine_request.
  answer_when_ready(
      call,
      post_engine_request(
          *handle, EngineCommand::Connect{
                       std::move(token), std::move(user_id), std::move(server_url), std::move(channels_json), {}}));
}

// channelsJson is passed on as unparsed text; this command only checks that it is a string.
void engine_track_channels(App& app, Invoke& call, const CommandContext&) {
  CallReader in(app, call);
  auto handle = in.state<EngineHandle>("handle");
  auto channels_json = in.text("channelsJson");
  if (in.failed(call.responder)) return;
  answer_when_ready(call, post_engine_request(*handle, EngineCommand::TrackChannels{std::move(channels_json), {}}));
}

void engine_mark_read(App& app, Invoke& call, const CommandContext&) {
  CallReader in(app, call);
  auto handle = in.state<EngineHandle>("handle");
  auto channel_id = in.text("channelId");
  // Must be a whole number that fits a signed 64-bit integer; a string or a fraction is refused
  // before anything is posted.
  auto seq = in.signed_integer("seq");
  if (in.failed(call.responder)) return;
  answer_when_ready(call, post_engine_request(*handle, EngineCommand::MarkRead{std::move(channel_id), seq, {}}));
}

// The draft arrives as JSON text inside a JSON string, so it is parsed a second time here, and the
// engine gets a finished record.
void engine_enqueue_message(App& app, Invoke& call, const CommandContext&) {
  CallReader in(app, call);
  auto handle = in.state<EngineHandle>("handle");
  auto channel_id = in.text("channelId");
  auto draft_json = in.text("draftJson");
  if (in.failed(call.responder)) return;
  auto draft = core::deserialize_draft(draft_json);
  // This error is the draft parser's own, without the "invalid args" prefix, and its line and
  // column count within the draft's text.
  if (!draft) return call.responder.reject(draft.error().text());
  answer_when_ready(
      call, post_engine_request(*handle, EngineCommand::EnqueueMessage{std::move(channel_id), std::move(*draft), {}}));
}

// The two numbers go to the engine as they came: a beforeSeq of -3 or a limit of -1 is posted
// unchanged.
void engine_load_older(App& app, Invoke& call, const CommandContext&) {
  CallReader in(app, call);
  auto handle = in.state<EngineHandle>("handle");
  auto channel_id = in.text("channelId");
  auto before_seq = in.signed_integer("beforeSeq");
  auto limit = in.signed_integer("limit");
  if (in.failed(call.responder)) return;
  answer_when_ready(
      call, post_engine_request(*handle, EngineCommand::LoadOlder{std::move(channel_id), before_seq, limit, {}}));
}

// The commands that post without an answer: a gone engine drops the command and the call
// still answers null.
void engine_set_token(App& app, Invoke& call, const CommandContext&) {
  CallReader in(app, call);
  auto handle = in.state<EngineHandle>("handle");
  auto media_token = in.state<MediaToken>("mediaToken");
  auto token = in.text("token");
  if (in.failed(call.responder)) return;
  // Stored before the next line moves the token away, and kept even if the engine is gone.
  media_token_set(*media_token, token);
  handle->post(EngineCommand::SetToken{std::move(token)});
  call.responder.resolve("null");
}

// Posts a command of its own, not a finished frame as the typing, edit and delete commands do.
void ws_subscribe(App& app, Invoke& call, const CommandContext&) {
  CallReader in(app, call);
  auto handle = in.state<EngineHandle>("handle");
  auto channel_id = in.text("channelId");
  if (in.failed(call.responder)) return;
  handle->post(EngineCommand::Subscribe{std::move(channel_id)});
  call.responder.resolve("null");
}

void ws_activity(App& app, Invoke& call, const CommandContext&) {
  CallReader in(app, call);
  auto handle = in.state<EngineHandle>("handle");
  // Only a JSON boolean is accepted; the string "true" is refused.
  auto watching = in.flag("watching");
  if (in.failed(call.responder)) return;
  handle->post(EngineCommand::Activity{watching});
  call.responder.resolve("null");
}

// The frame's text is built here, so the engine receives it ready made through SendFrame.
void ws_typing(App& app, Invoke& call, const CommandContext&) {
  CallReader in(app, call);
  auto handle = in.state<EngineHandle>("handle");
  auto channel_id = in.text("channelId");
  if (in.failed(call.responder)) return;
  handle->post(EngineCommand::SendFrame{typing_frame(channel_id)});
  call.responder.resolve("null");
}

// Both texts are only escaped for JSON; spaces and line breaks in them are kept.
void ws_edit_message(App& app, Invoke& call, const CommandContext&) {
  CallReader in(app, call);
  auto handle = in.state<EngineHandle>("handle");
  auto message_id = in.text("messageId");
  auto body = in.text("body");
  if (in.failed(call.responder)) return;
  handle->post(EngineCommand::SendFrame{edit_message_frame(message_id, body)});
  call.responder.resolve("null");
}

// Takes the message id alone and shares the SendFrame path with typing and editing.
void ws_delete_message(App& app, Invoke& call, const CommandContext&) {
  CallReader in(app, call);
  auto handle = in.state<EngineHandle>("handle");
  auto message_id = in.text("messageId");
  if (in.failed(call.responder)) return;
  handle->post(EngineCommand::SendFrame{delete_message_frame(message_id)});
  call.responder.resolve("null");
}

// The package updates wait for the server on the service loop, holding no runtime thread.
void check_update_command(App&, Invoke& call, const CommandContext& context) {
  // This command reads no arguments and no states, so there is nothing to refuse and the responder
  // can be moved at once.
  auto responder = std::make_shared<InvokeResponder>(std::move(call.responder));
  ServiceLoop& loop = service_loop();
  loop.spawn<core::Result<std::optional<UpdateInfo>, std::string>>(
      check_update(context.version, update_manifest_url(*context.environment), loop), [responder](auto checked) {
        // Three outcomes: an error rejects, a check that finds no update resolves to null, and an
        // update resolves to its JSON object.
        if (!checked) return responder->reject(std::move(checked).error());
        responder->resolve(*checked ? update_info_to_json(**checked) : std::string("null"));
      });
}

// The progress goes through the engine's application handle, which stops passing events on
// once the application is going, however long the download still runs.
void download_update_command(App& app, Invoke& call, const CommandContext& context) {
  // The three arguments are read in this order, so a call with only a url is told that sha256 is
  // missing, not size.
  CallReader in(app, call);
  auto url = in.text("url");
  auto sha256 = in.text("sha256");
  auto size = in.unsigned_integer("size");
  if (in.failed(call.responder)) return;
  // Looked up without the reader because it may be absent: the download then runs without events
  // instead of being refused.
  std::shared_ptr<AppHandle> events = app.state().get<AppHandle>();
  // The lambda owns a share of the handle, since it is used after this function has returned.
  auto progress = [events](const DownloadEvent& event) {
    // An event that cannot be emitted is not the download's failure.
    if (events) (void)events->emit("android://update-download", webview_shell::download_event_json(event));
  };
  auto responder = std::make_shared<InvokeResponder>(std::move(call.responder));
  ServiceLoop& loop = service_loop();
  // The string overload of reply answers with the saved file's path as a JSON string.
  loop.spawn<core::Result<std::string, std::string>>(
      download_update(std::move(url), std::move(sha256), size, context.folders, std::move(progress), loop),
      [responder](core::Result<std::string, std::string> saved) { reply(*responder, std::move(saved)); });
}

using Command = void (*)(App&, Invoke&, const CommandContext&);
// One row of the table. The name views a string literal, which lives as long as the program.
struct Entry {
  std::string_view name;
  Command run;
};

// The size must equal the number of rows. A larger one would compile and leave rows with an empty
// name and a null function, which an empty command name would then match and call.
constexpr std::array<Entry, 23> commands{{
    {"app_config", app_config_command},
    {"set_server_url", set_server_url_command},
    {"engine_connect", engine_connect},
    {"engine_disconnect", plain_engine_request<EngineCommand::Disconnect>},
    {"engine_state", plain_engine_request<EngineCommand::State>},
    {"engine_sync", plain_engine_request<EngineCommand::Sync>},
    {"engine_flush", plain_engine_request<EngineCommand::Flush>},
    {"engine_set_token", engine_set_token},
    {"engine_mark_read", engine_mark_read},
    {"engine_enqueue_message", engine_enqueue_message},
    {"engine_load_older", engine_load_older},
    {"engine_track_channels", engine_track_channels},
    {"ws_subscribe", ws_subscribe},
    {"ws_activity", ws_activity},
    {"ws_typing", ws_typing},
    {"ws_edit_message", ws_edit_message},
    {"ws_delete_message", ws_delete_message},
    {"rest_request", rest_request_command},
    {"shared_file_chunk", shared_file_chunk_command},
    {"shared_files_clear", shared_files_clear_command},
    {"download_attachment", download_attachment_command},
    {"check_update", check_update_command},
    {"download_update", download_update_command},
}};
}  // namespace

// Copies of the handler share one context. The context refers to the environment by pointer, so
// the environment must outlive the handler.
webview_shell::InvokeHandler invoke_handler(CommandContext context) {
  return [context = std::make_shared<const CommandContext>(std::move(context))](App& app, Invoke& call) {
    // Names are compared byte for byte: "Engine_sync" and "engine_sync " with a space at the end
    // do not match.
    for (const Entry& entry : commands) {
      if (entry.name == call.request.command) {
        entry.run(app, call, *context);
        return true;
      }
    }
    // Nothing has touched the call at this point, so the caller can still answer it through its
    // responder.
    return false;
  };
}

}  // namespace quelt::host
