#include <quelt/host/app_config.hpp>
#include <quelt/host/device_info.hpp>
#include <quelt/host/engine_handle.hpp>
#include <quelt/host/invoke_handler.hpp>
#include <quelt/host/ipc_args.hpp>
#include <quelt/host/media_token.hpp>
#include <quelt/host/package_update.hpp>
#include <quelt/host/posted_request.hpp>
#include <quelt/host/server_url.hpp>
#include <quelt/host/update_manifest_url.hpp>
#include <quelt/host/ws_frames.hpp>
#include <quelt/json/json_writer.hpp>
#include <quelt/records/draft.hpp>

#include <array>
#include <memory>

namespace quelt::host {

namespace {
using webview_shell::App;
using webview_shell::Invoke;
using webview_shell::InvokeResponder;

// The managed state behind an injected parameter.
template <typename T>
IpcResult<std::shared_ptr<T>> injected(App& app, const IpcArgs& args, std::string_view parameter) {
  std::shared_ptr<T> value = app.state().get<T>();
  if (!value) return core::unexpected(state_not_managed_text(args.command(), parameter));
  return value;
}

std::string json_text(std::string_view text) {
  std::string out;
  core::write_json_string(out, text);
  return out;
}

void reply(InvokeResponder& responder, Answer<void> answer) {
  if (!answer) return responder.reject(std::move(answer).error());
  responder.resolve("null");
}
void reply(InvokeResponder& responder, Answer<std::string> answer) {
  if (!answer) return responder.reject(std::move(answer).error());
  responder.resolve(json_text(*answer));
}
void reply(InvokeResponder& responder, Answer<std::uint64_t> answer) {
  if (!answer) return responder.reject(std::move(answer).error());
  std::string number;
  core::write_json_unsigned(number, *answer);
  responder.resolve(std::move(number));
}

// The request is already queued; only the wait runs on the runtime.
template <typename Value>
void answer_as_task(App& app, Invoke& call, PostedRequest<Value> posted) {
  app.runtime().spawn([posted = std::move(posted), responder = std::move(call.responder)]() mutable {
    reply(responder, posted.wait());
  });
}

// Commands with only the engine handle injected and no JSON argument.
template <typename Request>
void plain_engine_request(App& app, Invoke& call, const CommandContext&) {
  const IpcArgs args(call.request.command, call.request.args_json);
  auto handle = injected<EngineHandle>(app, args, "handle");
  if (!handle) return call.responder.reject(std::move(handle).error());
  answer_as_task(app, call, post_engine_request(**handle, Request{}));
}

void app_config_command(App& app, Invoke& call, const CommandContext& context) {
  const IpcArgs args(call.request.command, call.request.args_json);
  auto state = injected<ServerUrl>(app, args, "state");
  if (!state) return call.responder.reject(std::move(state).error());
  std::string json;
  write_app_config(json, app_config(**state, *context.environment, context.version, collect_device_info()));
  call.responder.resolve(std::move(json));
}

void set_server_url_command(App& app, Invoke& call, const CommandContext& context) {
  const IpcArgs args(call.request.command, call.request.args_json);
  auto state = injected<ServerUrl>(app, args, "state");
  if (!state) return call.responder.reject(std::move(state).error());
  auto url = args.text("url");
  if (!url) return call.responder.reject(std::move(url).error());
  auto stored = set_server_url(context.folders, **state, *url);
  if (!stored) return call.responder.reject(std::move(stored).error());
  call.responder.resolve(json_text(*stored));
}

void engine_connect(App& app, Invoke& call, const CommandContext&) {
  const IpcArgs args(call.request.command, call.request.args_json);
  auto handle = injected<EngineHandle>(app, args, "handle");
  if (!handle) return call.responder.reject(std::move(handle).error());
  auto media_token = injected<MediaToken>(app, args, "mediaToken");
  if (!media_token) return call.responder.reject(std::move(media_token).error());
  auto token = args.text("token");
  if (!token) return call.responder.reject(std::move(token).error());
  auto user_id = args.text("userId");
  if (!user_id) return call.responder.reject(std::move(user_id).error());
  auto server_url = args.text("serverUrl");
  if (!server_url) return call.responder.reject(std::move(server_url).error());
  auto channels_json = args.text("channelsJson");
  if (!channels_json) return call.responder.reject(std::move(channels_json).error());
  // Before the post: the media scheme has the new token even when the engine is gone.
  media_token_set(**media_token, *token);
  answer_as_task(
      app, call,
      post_engine_request(
          **handle,
          EngineCommand::Connect{
              std::move(*token), std::move(*user_id), std::move(*server_url), std::move(*channels_json), {}}));
}

void engine_track_channels(App& app, Invoke& call, const CommandContext&) {
  const IpcArgs args(call.request.command, call.request.args_json);
  auto handle = injected<EngineHandle>(app, args, "handle");
  if (!handle) return call.responder.reject(std::move(handle).error());
  auto channels_json = args.text("channelsJson");
  if (!channels_json) return call.responder.reject(std::move(channels_json).error());
  answer_as_task(app, call, post_engine_request(**handle, EngineCommand::TrackChannels{std::move(*channels_json), {}}));
}

void engine_mark_read(App& app, Invoke& call, const CommandContext&) {
  const IpcArgs args(call.request.command, call.request.args_json);
  auto handle = injected<EngineHandle>(app, args, "handle");
  if (!handle) return call.responder.reject(std::move(handle).error());
  auto channel_id = args.text("channelId");
  if (!channel_id) return call.responder.reject(std::move(channel_id).error());
  auto seq = args.signed_integer("seq");
  if (!seq) return call.responder.reject(std::move(seq).error());
  answer_as_task(app, call, post_engine_request(**handle, EngineCommand::MarkRead{std::move(*channel_id), *seq, {}}));
}

void engine_enqueue_message(App& app, Invoke& call, const CommandContext&) {
  const IpcArgs args(call.request.command, call.request.args_json);
  auto handle = injected<EngineHandle>(app, args, "handle");
  if (!handle) return call.responder.reject(std::move(handle).error());
  auto channel_id = args.text("channelId");
  if (!channel_id) return call.responder.reject(std::move(channel_id).error());
  auto draft_json = args.text("draftJson");
  if (!draft_json) return call.responder.reject(std::move(draft_json).error());
  auto draft = core::deserialize_draft(*draft_json);
  if (!draft) return call.responder.reject(draft.error().text());
  answer_as_task(
      app, call,
      post_engine_request(**handle, EngineCommand::EnqueueMessage{std::move(*channel_id), std::move(*draft), {}}));
}

void engine_load_older(App& app, Invoke& call, const CommandContext&) {
  const IpcArgs args(call.request.command, call.request.args_json);
  auto handle = injected<EngineHandle>(app, args, "handle");
  if (!handle) return call.responder.reject(std::move(handle).error());
  auto channel_id = args.text("channelId");
  if (!channel_id) return call.responder.reject(std::move(channel_id).error());
  auto before_seq = args.signed_integer("beforeSeq");
  if (!before_seq) return call.responder.reject(std::move(before_seq).error());
  auto limit = args.signed_integer("limit");
  if (!limit) return call.responder.reject(std::move(limit).error());
  answer_as_task(
      app, call,
      post_engine_request(**handle, EngineCommand::LoadOlder{std::move(*channel_id), *before_seq, *limit, {}}));
}

// The commands that post without an answer: a gone engine drops the command and the call
// still answers null.
void engine_set_token(App& app, Invoke& call, const CommandContext&) {
  const IpcArgs args(call.request.command, call.request.args_json);
  auto handle = injected<EngineHandle>(app, args, "handle");
  if (!handle) return call.responder.reject(std::move(handle).error());
  auto media_token = injected<MediaToken>(app, args, "mediaToken");
  if (!media_token) return call.responder.reject(std::move(media_token).error());
  auto token = args.text("token");
  if (!token) return call.responder.reject(std::move(token).error());
  media_token_set(**media_token, *token);
  (*handle)->post(EngineCommand::SetToken{std::move(*token)});
  call.responder.resolve("null");
}

void ws_subscribe(App& app, Invoke& call, const CommandContext&) {
  const IpcArgs args(call.request.command, call.request.args_json);
  auto handle = injected<EngineHandle>(app, args, "handle");
  if (!handle) return call.responder.reject(std::move(handle).error());
  auto channel_id = args.text("channelId");
  if (!channel_id) return call.responder.reject(std::move(channel_id).error());
  (*handle)->post(EngineCommand::Subscribe{std::move(*channel_id)});
  call.responder.resolve("null");
}

void ws_activity(App& app, Invoke& call, const CommandContext&) {
  const IpcArgs args(call.request.command, call.request.args_json);
  auto handle = injected<EngineHandle>(app, args, "handle");
  if (!handle) return call.responder.reject(std::move(handle).error());
  auto watching = args.flag("watching");
  if (!watching) return call.responder.reject(std::move(watching).error());
  (*handle)->post(EngineCommand::Activity{*watching});
  call.responder.resolve("null");
}

void ws_typing(App& app, Invoke& call, const CommandContext&) {
  const IpcArgs args(call.request.command, call.request.args_json);
  auto handle = injected<EngineHandle>(app, args, "handle");
  if (!handle) return call.responder.reject(std::move(handle).error());
  auto channel_id = args.text("channelId");
  if (!channel_id) return call.responder.reject(std::move(channel_id).error());
  (*handle)->post(EngineCommand::SendFrame{typing_frame(*channel_id)});
  call.responder.resolve("null");
}

void ws_edit_message(App& app, Invoke& call, const CommandContext&) {
  const IpcArgs args(call.request.command, call.request.args_json);
  auto handle = injected<EngineHandle>(app, args, "handle");
  if (!handle) return call.responder.reject(std::move(handle).error());
  auto message_id = args.text("messageId");
  if (!message_id) return call.responder.reject(std::move(message_id).error());
  auto body = args.text("body");
  if (!body) return call.responder.reject(std::move(body).error());
  (*handle)->post(EngineCommand::SendFrame{edit_message_frame(*message_id, *body)});
  call.responder.resolve("null");
}

void ws_delete_message(App& app, Invoke& call, const CommandContext&) {
  const IpcArgs args(call.request.command, call.request.args_json);
  auto handle = injected<EngineHandle>(app, args, "handle");
  if (!handle) return call.responder.reject(std::move(handle).error());
  auto message_id = args.text("messageId");
  if (!message_id) return call.responder.reject(std::move(message_id).error());
  (*handle)->post(EngineCommand::SendFrame{delete_message_frame(*message_id)});
  call.responder.resolve("null");
}

// The package updates block on the runtime for the whole exchange.
void check_update_command(App& app, Invoke& call, const CommandContext& context) {
  app.runtime().spawn([version = context.version, url = update_manifest_url(*context.environment),
                       responder = std::move(call.responder)]() mutable {
    auto checked = check_update(version, url);
    if (!checked) return responder.reject(std::move(checked).error());
    responder.resolve(*checked ? update_info_to_json(**checked) : std::string("null"));
  });
}

void download_update_command(App& app, Invoke& call, const CommandContext& context) {
  const IpcArgs args(call.request.command, call.request.args_json);
  auto url = args.text("url");
  if (!url) return call.responder.reject(std::move(url).error());
  auto sha256 = args.text("sha256");
  if (!sha256) return call.responder.reject(std::move(sha256).error());
  app.runtime().spawn([&app, url = std::move(*url), sha256 = std::move(*sha256), folders = context.folders,
                       responder = std::move(call.responder)]() mutable {
    // An event that cannot be emitted is not the download's failure.
    reply(responder, download_update(url, sha256, folders, [&app](const DownloadEvent& event) {
            (void)app.emit("android://update-download", download_event_to_json(event));
          }));
  });
}

using Command = void (*)(App&, Invoke&, const CommandContext&);
struct Entry {
  std::string_view name;
  Command run;
};

// The REST proxy, saving attachments and the shared files join this table with their own
// modules.
constexpr std::array<Entry, 19> commands{{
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
    {"check_update", check_update_command},
    {"download_update", download_update_command},
}};
}  // namespace

webview_shell::InvokeHandler invoke_handler(CommandContext context) {
  return [context = std::make_shared<const CommandContext>(std::move(context))](App& app, Invoke& call) {
    for (const Entry& entry : commands) {
      if (entry.name == call.request.command) {
        entry.run(app, call, *context);
        return true;
      }
    }
    return false;
  };
}

}  // namespace quelt::host
