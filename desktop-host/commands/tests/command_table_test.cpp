// The command table headless: a fake application with the managed states, and the engine's
// command queue held by the test in place of the engine thread.

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <quelt/host/app_handle.hpp>
#include <quelt/host/channel.hpp>
#include <quelt/host/engine_handle.hpp>
#include <quelt/host/invoke_handler.hpp>
#include <quelt/host/media_token.hpp>
#include <quelt/host/server_url.hpp>
#include <vector>
#include <webview_shell/save_dialog.hpp>
#include <webview_shell/window.hpp>

#include <quelt/testing/loopback_server.hpp>
#include <quelt/testing/temporary_folder.hpp>

#include "fake_app.hpp"

namespace quelt::host {
namespace {

// A scheduler that drops its jobs. posted() only asks whether a command is ready and never
// suspends, so there is nothing to resume.
class NoScheduler final : public core::Scheduler {
 public:
  void post(Job) override {}
};

// Runs the real command table on the test's own thread. A test sends calls with send() or call(),
// takes what was queued with posted() or posted_as(), and plays the engine by sending through the
// reply inside the command it took.
class CommandTable : public ::testing::Test {
 protected:
  CommandTable() {
    auto [sender, receiver] = unbounded_channel<EngineCommand>();
    // Kept in an optional so that a test can reset it, which drops the receiving end as an ended
    // engine thread would.
    engine_.emplace(std::move(receiver));
    app_.state().manage(std::make_shared<ServerUrl>("http://start"));
    app_.state().manage(media_token_);
    app_.state().manage(std::make_shared<EngineHandle>(std::move(sender)));
    // Managed under the AppHandle type, not as HandleOver, because the download command asks for
    // AppHandle.
    app_.state().manage<AppHandle>(std::make_shared<HandleOver>(app_));
    // The context points at environment_, so a test can assign a new environment later and this
    // same handler reads it.
    handler_ = invoke_handler(
        CommandContext{"0.2.0", AppFolders{folder_.path() / "config", folder_.path(), folder_.path()}, &environment_});
  }

  // Whether the table took the call; the outcome fills in now or later.
  bool send(std::string command, std::string args, std::shared_ptr<Outcome> outcome) {
    // The command is copied, as the responder needs it too. The outcome is shared because the
    // answer may come after send() has returned.
    webview_shell::Invoke call{{command, std::move(args), "main"},
                               webview_shell::InvokeResponder(command, [outcome](bool ok, std::string text) {
                                 outcome->settle({ok, std::move(text)});
                               })};
    const bool taken = handler_(app_, call);
    // Without this, a call that the table left alone would have no answer, and the wait in call()
    // would have nothing to wait for.
    if (!taken) call.responder.reject("not taken");
    return taken;
  }
  // A call whose answer does not wait for the engine.
  std::pair<bool, std::string> call(std::string command, std::string args = "{}") {
    // Must not be used for a request that the engine answers while the engine is held by the test:
    // wait() would come before the test can send the reply.
    auto outcome = std::make_shared<Outcome>();
    EXPECT_TRUE(send(command, std::move(args), outcome)) << command;
    return outcome->wait();
  }

  // The next command the engine would take, if one was posted.
  std::optional<EngineCommand> posted() {
    // The awaiter is asked by hand, without a coroutine. If it is not ready, the queue is empty
    // and the awaiter is simply dropped.
    auto next = engine_->next(scheduler_);
    if (!next.await_ready()) return std::nullopt;
    return next.await_resume();
  }
  template <typename Request>
  Request posted_as() {
    // Takes the next command off the queue even when it has another type, so one wrong command
    // does not shift the checks after it.
    std::optional<EngineCommand> command = posted();
    if (!command) ADD_FAILURE() << "nothing posted";
    // Both failures are recorded without ending the test, and a default request is returned so
    // that the caller can go on. An empty queue therefore reports two failures.
    if (!command || !std::holds_alternative<Request>(command->value)) {
      ADD_FAILURE() << "another command";
      return Request{};
    }
    // Moved out together with its reply, through which the test answers the call.
    return std::get<Request>(std::move(command->value));
  }

  // Members are destroyed in reverse order, so the folder, declared first, is removed after
  // everything that might use it.
  core::testing::TemporaryFolder folder_;
  FixedEnvironment environment_;
  std::shared_ptr<MediaToken> media_token_ = std::make_shared<MediaToken>();
  FakeApp app_;
  NoScheduler scheduler_;
  // Empty until the constructor's body creates the channel; its sending end goes into the managed
  // EngineHandle.
  std::optional<Receiver<EngineCommand>> engine_;
  webview_shell::InvokeHandler handler_;
};

// The bare JSON value null, unlike the quoted "null" that a text answer gives.
const std::pair<bool, std::string> null_reply{true, "null"};

// A refused call must leave no trace: no command in the queue, no media token and no file in the
// folder.
TEST_F(CommandTable, TheFirstArgumentThatCannotBeReadAnswersAndNothingRuns) {
  struct Case {
    std::string command, args, error;
  };
  // Builds the shared form of the error text, so that a case only states the key, the command and
  // the reason.
  const auto invalid = [](std::string_view key, std::string_view command, std::string_view reason) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
  };
  // The first case has two bad values, 12.5 and "x", and the answer names beforeSeq because it is
  // read first. 9223372036854775808 is one above the largest signed 64-bit value, so its value is
  // refused and not its type. The "handle" given to engine_set_token is ignored, as the handle
  // comes from the application.
  const Case cases[] = {
      {"engine_load_older", R"({"channelId":"c","beforeSeq":12.5,"limit":"x"})",
       invalid("beforeSeq", "engine_load_older", "invalid type: floating point `12.5`, expected i64")},
      {"engine_load_older", R"({"channelId":"c","beforeSeq":9223372036854775808,"limit":1})",
       invalid("beforeSeq", "engine_load_older", "invalid value: integer `9223372036854775808`, expected i64")},
      {"engine_load_older", R"({"channelId":"c","beforeSeq":1,"limit":"50"})",
       invalid("limit", "engine_load_older", "invalid type: string \"50\", expected i64")},
      {"engine_load_older", R"({"beforeSeq":"x"})",
       invalid("channelId", "engine_load_older", "missing field `channelId`")},
      {"engine_mark_read", R"({"channelId":null,"seq":1})",
       invalid("channelId", "engine_mark_read", "invalid type: null, expected a string")},
      {"engine_connect", R"({"token":"t","userId":"u","serverUrl":"s"})",
       invalid("channelsJson", "engine_connect", "missing field `channelsJson`")},
      {"engine_enqueue_message", R"({"channelId":"c","draftJson":{"body":"x"}})",
       invalid("draftJson", "engine_enqueue_message", "invalid type: map, expected a string")},
      {"engine_track_channels", "{}", invalid("channelsJson", "engine_track_channels", "missing field `channelsJson`")},
      {"engine_set_token", R"({"handle":"x"})", invalid("token", "engine_set_token", "missing field `token`")},
      {"ws_subscribe", "{}", invalid("channelId", "ws_subscribe", "missing field `channelId`")},
      {"ws_activity", R"({"watching":"true"})",
       invalid("watching", "ws_activity", "invalid type: string \"true\", expected a boolean")},
      {"ws_typing", R"({"channelId":7})",
       invalid("channelId", "ws_typing", "invalid type: integer `7`, expected a string")},
      {"ws_edit_message", R"({"messageId":"m"})", invalid("body", "ws_edit_message", "missing field `body`")},
      {"ws_delete_message", "[]", invalid("messageId", "ws_delete_message", "invalid type: sequence, expected a map")},
      {"set_server_url", R"({"url":["x"]})",
       invalid("url", "set_server_url", "invalid type: sequence, expected a string")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call(c.command, c.args), std::make_pair(false, c.error)) << c.command << " " << c.args;
    // Checked after each case, so that a posted command is blamed on the call that posted it.
    EXPECT_FALSE(posted().has_value()) << c.command;
  }
  EXPECT_EQ(media_token_get(*media_token_), std::nullopt);  // engine_connect and engine_set_token refused first
  // The refused set_server_url has written nothing either, not even the config folder.
  EXPECT_TRUE(std::filesystem::is_empty(folder_.path()));
}

TEST_F(CommandTable, NamesOutsideTheTableAreLeftToTheShell) {
  // Near misses: another case, a space at the end, only the start of a name, an empty name and an
  // added letter. A lookup that trimmed, ignored case or matched prefixes would take one of them.
  for (const char* name : {"Engine_sync", "engine_sync ", "engine", "", "Rest_request", "download_attachment ",
                           "shared_file", "check_updates"}) {
    auto outcome = std::make_shared<Outcome>();
    EXPECT_FALSE(send(name, "{}", outcome)) << name;
  }
  EXPECT_FALSE(posted().has_value());
}

// Seven calls are sent before the engine takes a single command. The queue must then hold them in
// the order of the calls, and each answer must reach the call it belongs to.
TEST_F(CommandTable, EngineRequestsArePostedInCallOrderAndAnsweredLater) {
  auto connect = std::make_shared<Outcome>();
  auto state = std::make_shared<Outcome>();
  auto older = std::make_shared<Outcome>();
  auto enqueue = std::make_shared<Outcome>();
  auto sync = std::make_shared<Outcome>();
  auto read = std::make_shared<Outcome>();
  // The keys "handle" and "extra" are not arguments of the command and do not disturb it.
  ASSERT_TRUE(send("engine_connect",
                   R"({"token":"t-1","userId":"u-1","serverUrl":"http://s","channelsJson":"[]","handle":7,"extra":1})",
                   connect));
  // Answered at once while the connect call is still open, yet its command keeps its place in the
  // queue between connect and state.
  EXPECT_EQ(call("ws_activity", R"({"watching":false})"), null_reply);
  ASSERT_TRUE(send("engine_state", "{}", state));
  ASSERT_TRUE(send("engine_load_older", R"({"channelId":"c","beforeSeq":-3,"limit":-1})", older));
  // The draft is JSON inside a string, hence the escaped quotes; the engine's side below sees it
  // as a parsed record.
  ASSERT_TRUE(send("engine_enqueue_message", R"({"channelId":"c","draftJson":"{\"body\":\"hi\"}"})", enqueue));
  ASSERT_TRUE(send("engine_sync", "{}", sync));
  ASSERT_TRUE(send("engine_mark_read", R"({"channelId":"c","seq":4})", read));
  // Already set although the test, standing in for the engine, has not taken the connect command
  // yet.
  EXPECT_EQ(media_token_get(*media_token_), std::optional<std::string>("t-1"));

  auto connecting = posted_as<EngineCommand::Connect>();
  EXPECT_EQ(connecting.token, "t-1");
  EXPECT_EQ(connecting.user_id, "u-1");
  EXPECT_EQ(connecting.server_url, "http://s");
  EXPECT_EQ(connecting.channels_json, "[]");
  EXPECT_EQ(posted_as<EngineCommand::Activity>().watching, false);
  auto stating = posted_as<EngineCommand::State>();
  auto loading = posted_as<EngineCommand::LoadOlder>();
  EXPECT_EQ(loading.channel_id, "c");
  EXPECT_EQ(loading.before_seq, -3);  // negative values pass through to the engine
  EXPECT_EQ(loading.limit, -1);
  auto enqueuing = posted_as<EngineCommand::EnqueueMessage>();
  EXPECT_EQ(enqueuing.draft.body, "hi");
  auto syncing = posted_as<EngineCommand::Sync>();
  auto reading = posted_as<EngineCommand::MarkRead>();
  EXPECT_EQ(reading.seq, 4);
  // Seven commands were taken, one for each call, and nothing is left over.
  EXPECT_FALSE(posted().has_value());

  // Nothing answers before the engine does.
  EXPECT_FALSE(connect->has_answer());
  // {} is success without a value, which the page receives as null.
  connecting.reply.send({});
  stating.reply.send(std::string("null"));
  // The count is answered as a bare number, so the outcome below is 0 without quotes.
  loading.reply.send(std::uint64_t{0});
  enqueuing.reply.send(std::string("cm-1"));
  // An error sent by the engine rejects the call with its text unchanged.
  syncing.reply.send(core::unexpected(std::string("not connected")));
  { auto dropped = std::move(reading.reply); }
  EXPECT_EQ(connect->wait(), null_reply);
  EXPECT_EQ(state->wait(), std::make_pair(true, std::string(R"("null")")));  // a JSON string, not null
  EXPECT_EQ(older->wait(), std::make_pair(true, std::string("0")));
  EXPECT_EQ(enqueue->wait(), std::make_pair(true, std::string(R"("cm-1")")));
  EXPECT_EQ(sync->wait(), std::make_pair(false, std::string("not connected")));
  // The reply was destroyed unsent in the block above, and the call is still answered, with the
  // text from PostedRequest::then.
  EXPECT_EQ(read->wait(), std::make_pair(false, std::string("engine actor dropped the reply")));
}

// The engine's state is a text to this layer and is not parsed here.
TEST_F(CommandTable, TheSnapshotTextIsPassedOnAsOneJsonString) {
  auto state = std::make_shared<Outcome>();
  ASSERT_TRUE(send("engine_state", "{}", state));
  posted_as<EngineCommand::State>().reply.send(std::string(R"({"channels":[],"messages":[]})"));
  // The quotes inside are escaped and the whole is one string, so a page that wants the object has
  // to parse that string itself.
  EXPECT_EQ(state->wait(), std::make_pair(true, std::string(R"("{\"channels\":[],\"messages\":[]}")")));
}

// The arguments themselves are well formed here, so the call gets past CallReader and fails at the
// second parse, that of the draft.
TEST_F(CommandTable, ADraftThatCannotBeReadIsRefusedBeforeTheEngine) {
  // The position counts within the draft: {} is found to lack a body at its closing brace, column
  // 2.
  EXPECT_EQ(call("engine_enqueue_message", R"({"channelId":"c","draftJson":"{}"})"),
            std::make_pair(false, std::string("missing field `body` at line 1 column 2")));
  // The text hello is not JSON at all, so parsing stops at its first character.
  EXPECT_EQ(call("engine_enqueue_message", R"({"channelId":"c","draftJson":"hello"})"),
            std::make_pair(false, std::string("expected value at line 1 column 1")));
  EXPECT_FALSE(posted().has_value());
}

// Compares whole frames byte for byte, so the key order and the escaping are both fixed by this
// test.
TEST_F(CommandTable, TheWsFramesBytes) {
  EXPECT_EQ(call("ws_edit_message", "{\"messageId\":\"m-1\",\"body\":\"say \\\"hi\\\"\\nпривет\\u0001\\t/\"}"),
            null_reply);
  // The body is decoded from the arguments and escaped anew. Quotes, the line break, the tab and
  // the control character come out escaped, while the Cyrillic letters and the slash stay as they
  // are.
  EXPECT_EQ(posted_as<EngineCommand::SendFrame>().text,
            "{\"body\":\"say \\\"hi\\\"\\nпривет\\u0001\\t/\",\"message_id\":\"m-1\",\"type\":\"edit_message\"}");
  // The raw string holds an escaped backslash, so the id itself has a single one, and the frame
  // escapes it again.
  EXPECT_EQ(call("ws_typing", R"({"channelId":"c-\\1"})"), null_reply);
  EXPECT_EQ(posted_as<EngineCommand::SendFrame>().text, R"({"channel_id":"c-\\1","type":"typing"})");
  // The spaces around the id are part of it and are not trimmed.
  EXPECT_EQ(call("ws_delete_message", R"({"messageId":" m "})"), null_reply);
  EXPECT_EQ(posted_as<EngineCommand::SendFrame>().text, R"({"message_id":" m ","type":"delete_message"})");
  // Subscribing shows up as its own command with the plain channel id, not as a frame.
  EXPECT_EQ(call("ws_subscribe", R"({"channelId":"c-2"})"), null_reply);
  EXPECT_EQ(posted_as<EngineCommand::Subscribe>().channel_id, "c-2");
}

// The media token changes only when a command brings a new one; neither a refused connect nor a
// disconnect clears it.
TEST_F(CommandTable, TheMediaTokenIsKeptAfterDisconnectAndAnEmptyTokenIsOne) {
  auto connect = std::make_shared<Outcome>();
  ASSERT_TRUE(send("engine_connect", R"({"token":"t-1","userId":"u","serverUrl":"s","channelsJson":"[]"})", connect));
  // The engine plays a failed connect, although the call had already stored the token before
  // posting.
  posted_as<EngineCommand::Connect>().reply.send(core::unexpected(std::string("decode error: x")));
  EXPECT_EQ(connect->wait(), std::make_pair(false, std::string("decode error: x")));
  EXPECT_EQ(media_token_get(*media_token_), std::optional<std::string>("t-1"));  // kept though the engine refused

  auto disconnect = std::make_shared<Outcome>();
  ASSERT_TRUE(send("engine_disconnect", "{}", disconnect));
  posted_as<EngineCommand::Disconnect>().reply.send({});
  EXPECT_EQ(disconnect->wait(), null_reply);
  EXPECT_EQ(media_token_get(*media_token_), std::optional<std::string>("t-1"));

  EXPECT_EQ(call("engine_set_token", R"({"token":""})"), null_reply);
  EXPECT_EQ(posted_as<EngineCommand::SetToken>().token, "");
  // An empty text counts as a token that is set, which differs from the nullopt of a token never
  // given.
  EXPECT_EQ(media_token_get(*media_token_), std::optional<std::string>(""));
}

// Requests that expect an answer are rejected at once, while commands posted without one still
// resolve to null. Neither kind may leave a call hanging.
TEST_F(CommandTable, AfterTheEngineThreadEnded) {
  // Destroys the receiving end, so posting through the managed EngineHandle fails from here on.
  engine_.reset();
  EXPECT_EQ(call("engine_sync"), std::make_pair(false, std::string("engine actor is not running")));
  EXPECT_EQ(call("engine_state"), std::make_pair(false, std::string("engine actor is not running")));
  EXPECT_EQ(call("engine_connect", R"({"token":"t-9","userId":"u","serverUrl":"s","channelsJson":"[]"})"),
            std::make_pair(false, std::string("engine actor is not running")));
  // The rejected connect has still stored its token, since that happens before the post.
  EXPECT_EQ(media_token_get(*media_token_), std::optional<std::string>("t-9"));
  // Resolves to null even though the engine never sees the token; the media scheme has it all the
  // same.
  EXPECT_EQ(call("engine_set_token", R"({"token":"t-10"})"), null_reply);
  EXPECT_EQ(media_token_get(*media_token_), std::optional<std::string>("t-10"));
  // These commands ignore the result of the post, so the page cannot tell from the answer that the
  // engine is gone.
  for (auto [command, args] : std::initializer_list<std::pair<const char*, const char*>>{
           {"ws_subscribe", R"({"channelId":"c"})"},
           {"ws_activity", R"({"watching":true})"},
           {"ws_typing", R"({"channelId":"c"})"},
           {"ws_edit_message", R"({"messageId":"m","body":"b"})"},
           {"ws_delete_message", R"({"messageId":"m"})"}}) {
    EXPECT_EQ(call(command, args), null_reply) << command;
  }
}

TEST_F(CommandTable, AppConfigAndTheServerUrlSetting) {
  // The argument "state" has the name of the injected parameter and is ignored, because states
  // come from the application.
  auto [ok, json] = call("app_config", R"({"state":"ignored"})");
  ASSERT_TRUE(ok) << json;
  // Only the start is compared, as the device's name and what follows depend on the machine. The
  // platform is expected to be linux.
  EXPECT_TRUE(json.starts_with(
      R"({"server_url":"http://start","server_url_editable":true,"updater":"plugin","version":"0.2.0",)"
      R"("device":{"platform":"linux","device_name":)"))
      << json;

  EXPECT_EQ(call("set_server_url", R"({"url":" myserver:8080/ "})"),
            std::make_pair(true, std::string(R"("http://myserver:8080")")));
  // Nothing is left of " / " once the spaces and the slash are gone, so it is refused like a
  // missing address.
  EXPECT_EQ(call("set_server_url", R"({"url":" / "})"), std::make_pair(false, std::string("Укажите адрес сервера")));
  EXPECT_EQ(call("set_server_url", R"({"url":"HTTPS://x"})"),
            std::make_pair(false, std::string("Поддерживаются только http:// и https://")));
  // The two refused texts in between have not replaced the URL stored before them.
  EXPECT_TRUE(call("app_config").second.starts_with(R"({"server_url":"http://myserver:8080",)"));

  // Any QUELT_SERVER_URL, an empty one included, makes the setting not editable.
  environment_ = FixedEnvironment({{"QUELT_SERVER_URL", ""}, {"OTHER", "x"}});
  // The handler was not rebuilt: it reads the new environment through the pointer in its context.
  EXPECT_NE(call("app_config").second.find(R"("server_url_editable":false)"), std::string::npos);
}

// The request is read on the runtime and answered from the service loop, so call() really waits
// here for another thread.
TEST_F(CommandTable, RestRequestReadsItsRecordAndAnswersWithTheReply) {
  // A record may also come as an array with its fields in order, but then it needs all four, so
  // three elements are refused. The last case is read without error and fails afterwards, on its
  // path.
  const std::pair<std::string, std::string> refused[] = {
      {"{}", "invalid args `request` for command `rest_request`: missing field `request`"},
      {R"({"request":{}})", "invalid args `request` for command `rest_request`: missing field `method`"},
      {R"({"request":["GET","/x",[]]})",
       "invalid args `request` for command `rest_request`: invalid length 3, expected struct RestRequest with 4 "
       "elements"},
      {R"({"request":{"method":"GET","path":"x","headers":[]}})", "path must start with '/': x"},
  };
  for (const auto& [args, error] : refused) EXPECT_EQ(call("rest_request", args), std::make_pair(false, error)) << args;

  // Echoes the request line as the body, so the reply shows which method and path the server was
  // asked for.
  core::testing::LoopbackServer server([](const core::testing::ReceivedRequest& request) {
    return core::testing::http_reply(201, "Created", request.request_line(), {{"X-Seen", "yes"}});
  });
  // The server URL has a path of its own, /api, to show that it is put before the request's path.
  call("set_server_url", R"({"url":")" + server.url("/api") + R"("})");
  // The header name X-Seen comes back in lower case, and the body is carried as base64. The extra
  // "state" key is ignored.
  EXPECT_EQ(call("rest_request", R"({"request":{"method":"POST","path":"/x","headers":[],"body":null},"state":1})"),
            std::make_pair(true, std::string(R"({"status":201,"headers":[["x-seen","yes"]],"body":")") +
                                     "UE9TVCAvYXBpL3ggSFRUUC8xLjE=" + R"("})"));
}

// A save dialog that answers at once with the test's choice.
class FakeSaveDialog final : public webview_shell::SaveDialog {
 public:
  // Calls on_done before returning, so the download is started from within pick() and the test
  // needs no further step to close the dialog.
  void pick(webview_shell::SaveDialogOptions options,
            std::function<void(std::optional<std::filesystem::path>)> on_done) override {
    opened.push_back(std::move(options));
    on_done(choice);
  }
  // Empty stands for a dialog closed without a choice.
  std::optional<std::filesystem::path> choice;
  // Records each opening with its options, which also shows when the dialog was not opened at all.
  std::vector<webview_shell::SaveDialogOptions> opened;
};

TEST_F(CommandTable, DownloadAttachmentAsksTheDialogThenSaves) {
  auto dialog = std::make_shared<FakeSaveDialog>();
  // Managed under the interface type that the command asks for. The fixture leaves it out, so a
  // test that needs a dialog adds its own.
  app_.state().manage<webview_shell::SaveDialog>(dialog);
  core::testing::LoopbackServer server(
      [](const core::testing::ReceivedRequest&) { return core::testing::http_reply(200, "OK", "attached"); });
  call("set_server_url", R"({"url":")" + server.url("") + R"("})");

  // A bad path is refused before the dialog opens, so the user is not asked about a file that
  // cannot be fetched.
  EXPECT_EQ(call("download_attachment", R"({"path":"files/a","suggestedName":"a.txt"})"),
            std::make_pair(false, std::string("path must start with '/': files/a")));
  EXPECT_EQ(call("download_attachment", R"({"path":"/files/a"})"),
            std::make_pair(false, std::string("invalid args `suggestedName` for command `download_attachment`: "
                                              "missing field `suggestedName`")));
  EXPECT_TRUE(dialog->opened.empty());

  // Closing the dialog without a choice is not an error: the call succeeds with saved set to
  // false.
  EXPECT_EQ(call("download_attachment", R"({"path":"/files/a","suggestedName":"a.txt"})"),
            std::make_pair(true, std::string(R"({"saved":false,"staged_path":null,"target_uri":null})")));
  ASSERT_EQ(dialog->opened.size(), 1u);
  EXPECT_EQ(dialog->opened[0].suggested_name, "a.txt");
  EXPECT_EQ(dialog->opened[0].title, "");
  // Without a chosen file the server is not contacted at all.
  EXPECT_TRUE(server.requests().empty());

  // The same call again, now with a file chosen inside the test's folder.
  dialog->choice = folder_.path() / "a.txt";
  EXPECT_EQ(call("download_attachment", R"({"path":"/files/a","suggestedName":"a.txt"})"),
            std::make_pair(true, std::string(R"({"saved":true,"staged_path":null,"target_uri":null})")));
  EXPECT_EQ(server.requests().at(0).request_line(), "GET /files/a HTTP/1.1");
  // The answer alone does not prove the download, so the file is read back and compared with the
  // server's body.
  std::ifstream saved(folder_.path() / "a.txt");
  std::string content;
  std::getline(saved, content);
  EXPECT_EQ(content, "attached");
}

TEST_F(CommandTable, TheDialogIsOfferedOneSafeFileNameWhateverThePageSuggests) {
  auto dialog = std::make_shared<FakeSaveDialog>();
  app_.state().manage<webview_shell::SaveDialog>(dialog);
  // The dialog's choice stays empty, so the calls end before any download; the URL only has to
  // give a well formed attachment address.
  call("set_server_url", R"({"url":"http://127.0.0.1:1"})");
  const std::pair<std::string, std::string> cases[] = {
      {R"(../../x)", "x"},
      {R"(../.config/autostart/x.desktop)", "x.desktop"},
      {R"(/etc/passwd)", "passwd"},
      {R"(invoice\u202efdp.exe)", "invoicefdp.exe"},
      {R"(..)", "download"},
  };
  for (const auto& [suggested, offered] : cases) {
    call("download_attachment", R"({"path":"/files/a","suggestedName":")" + suggested + R"("})");
    // An assertion that ends the test, because back() on an empty vector is undefined.
    ASSERT_FALSE(dialog->opened.empty()) << suggested;
    EXPECT_EQ(dialog->opened.back().suggested_name, offered) << suggested;
  }
}

// Only files in the shared folder can be read, by offset and length, and the bytes come back as
// base64.
TEST_F(CommandTable, SharedFilesAreReadByRangeAndCleared) {
  const std::filesystem::path shared = folder_.path() / "shared";
  std::filesystem::create_directories(shared);
  std::ofstream(shared / "three.bin") << "abc";
  const std::string file = (shared / "three.bin").string();

  // Offset 2 with length 1 in "abc" is the single byte c.
  EXPECT_EQ(call("shared_file_chunk", R"({"path":")" + file + R"(","offset":2,"length":1})"),
            std::make_pair(true, std::string(R"("Yw==")")));
  // The offset is read as unsigned, so -1 is refused while the arguments are read and the file is
  // not opened.
  EXPECT_EQ(call("shared_file_chunk", R"({"path":")" + file + R"(","offset":-1,"length":1})"),
            std::make_pair(false, std::string("invalid args `offset` for command `shared_file_chunk`: invalid value: "
                                              "integer `-1`, expected u64")));
  // Refused for its place outside the shared folder, even though a length of 0 asks for no bytes.
  EXPECT_EQ(call("shared_file_chunk", R"({"path":"/etc/hostname","offset":0,"length":0})"),
            std::make_pair(false, std::string("not a shared file")));
  // Clearing removes the folder itself along with its files.
  EXPECT_EQ(call("shared_files_clear"), null_reply);
  EXPECT_FALSE(std::filesystem::exists(shared));
  // Clearing again succeeds although the folder no longer exists.
  EXPECT_EQ(call("shared_files_clear"), null_reply);
}

// Stands outside the fixture, which manages the engine handle that has to be absent here.
TEST(CommandTableStates, AStateThatIsNotManagedIsNamed) {
  FakeApp app;
  // The folders hold an error and no environment is given; neither matters, as the command fails
  // at its first state.
  auto handler = invoke_handler(CommandContext{"0.2.0", core::unexpected(std::string("unknown path"))});
  std::pair<bool, std::string> answer;
  // The answer is captured by reference, which is fine here because the call is rejected before
  // the handler returns.
  webview_shell::Invoke call{{"engine_sync", "{}", "main"},
                             webview_shell::InvokeResponder("engine_sync", [&](bool ok, std::string text) {
                               answer = {ok, std::move(text)};
                             })};
  ASSERT_TRUE(handler(app, call));
  EXPECT_EQ(answer,
            std::make_pair(false, std::string("state not managed for field `handle` on command `engine_sync`")));
}

// Runs the check and the download against one local server, which gives the manifest at
// /android.json and a package of five bytes at other paths.
TEST_F(CommandTable, ThePackageUpdateCommands) {
  core::testing::LoopbackServer server([](const core::testing::ReceivedRequest& request) {
    if (request.request_line().starts_with("GET /android.json")) {
      return core::testing::http_reply(200, "OK",
                                       R"({"versionName":"0.3.0","url":"https://x/p.apk","sha256":"ab","size":5})");
    }
    return core::testing::http_reply(200, "OK", "hello");
  });
  // The manifest's address comes from the environment, so replacing it here redirects the check to
  // the local server.
  environment_ = FixedEnvironment(
      std::map<std::string, std::string, std::less<>>{{"QUELT_UPDATE_URL", server.url("/android.json")}});
  // 0.3.0 is newer than the context's 0.2.0, so the update is reported, with versionName renamed
  // to version.
  EXPECT_EQ(call("check_update"), (std::pair<bool, std::string>{
                                      true, R"({"version":"0.3.0","url":"https://x/p.apk","sha256":"ab","size":5})"}));

  EXPECT_EQ(call("download_update", R"({"url":"x"})"),
            (std::pair<bool, std::string>{
                false, "invalid args `sha256` for command `download_update`: missing field `sha256`"}));
  // Written in upper case on purpose of the comparison: the digest has to match whatever the case
  // of its letters.
  const std::string sha256 = "2CF24DBA5FB0A30E26E83B2AC5B9E29E1B161E5C1FA7425E73043362938B9824";  // "hello"
  // Left without its closing brace, so that each call below can add its own size or none.
  const std::string package = R"({"url":")" + server.url("/p.apk") + R"(","sha256":")" + sha256 + R"(")";
  EXPECT_EQ(
      call("download_update", package + "}"),
      (std::pair<bool, std::string>{false, "invalid args `size` for command `download_update`: missing field `size`"}));
  // The answer is the path of the saved package as a JSON string.
  EXPECT_EQ(call("download_update", package + R"(,"size":5})"),
            (std::pair<bool, std::string>{true, "\"" + (folder_.path() / "update.apk").string() + "\""}));
  // The whole list is compared, so it also shows that the two calls refused for missing arguments
  // emitted nothing.
  EXPECT_EQ(app_.events(),
            (std::vector<std::string>{R"(android://update-download {"event":"Started","data":{"contentLength":5}})",
                                      R"(android://update-download {"event":"Progress","data":{"chunkLength":5}})",
                                      R"(android://update-download {"event":"Finished"})"}));
  // The manifest's size bounds the package.
  EXPECT_EQ(call("download_update", package + R"(,"size":4})"),
            (std::pair<bool, std::string>{false, "request or response body error"}));
  // The failed download adds a single event to the three of the successful one.
  EXPECT_EQ(app_.events().size(), 4u);
}

}  // namespace
}  // namespace quelt::host
