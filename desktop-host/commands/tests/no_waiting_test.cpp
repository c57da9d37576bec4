// The shell's runtime and the engine's loop while the server is slow: the command table and the
// media scheme over a real engine thread on a two-thread runtime, against a server that holds
// everything the engine asks of it until the test lets it go and answers the rest at once. The
// other requests answer while the engine's are held, or never: a time limit only catches that.

#include <quelt/host/engine_handle.hpp>
#include <quelt/host/engine_thread.hpp>
#include <quelt/host/invoke_handler.hpp>
#include <quelt/host/media_scheme.hpp>
#include <quelt/host/media_token.hpp>
#include <quelt/host/server_url.hpp>
#include <quelt/json/json_value.hpp>
#include <quelt/testing/loopback_server.hpp>
#include <quelt/testing/temporary_folder.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "fake_app.hpp"
#include "recording_app.hpp"

namespace quelt::host {
namespace {

using namespace std::chrono_literals;
using core::testing::http_reply;
using core::testing::ReceivedRequest;
using core::testing::Reply;

// Only a hang reaches this.
constexpr auto hang = 20s;

constexpr const char* channels_json =
    R"([{"id":"c-general","workspace_id":"w-acme","name":"general","kind":"standard"},)"
    R"({"id":"c1","workspace_id":"w-acme","name":"one","kind":"standard"},)"
    R"({"id":"c2","workspace_id":"w-acme","name":"two","kind":"standard"},)"
    R"({"id":"c3","workspace_id":"w-acme","name":"three","kind":"standard"},)"
    R"({"id":"c4","workspace_id":"w-acme","name":"four","kind":"standard"},)"
    R"({"id":"c5","workspace_id":"w-acme","name":"five","kind":"standard"},)"
    R"({"id":"c6","workspace_id":"w-acme","name":"six","kind":"standard"},)"
    R"({"id":"c7","workspace_id":"w-acme","name":"seven","kind":"standard"}])";

std::string path_of(const ReceivedRequest& request) {
  const std::string line = request.request_line();
  const std::size_t start = line.find(' ') + 1;
  return line.substr(start, line.rfind(' ') - start);
}

// The status of the first message with that body in a snapshot text, or "" when absent.
std::string status_of_body(const std::string& snapshot, std::string_view body) {
  auto state = core::parse_json_value(snapshot);
  if (!state) return "";
  const core::JsonValue* messages = state->find("messages");
  if (!messages || !messages->as_array()) return "";
  for (const core::JsonValue& message : *messages->as_array()) {
    const core::JsonValue* text = message.find("body");
    if (text && text->as_string() && *text->as_string() == body) return *message.find("status")->as_string();
  }
  return "";
}

// Holds the server's answers to the engine until the test opens it.
class Gate {
 public:
  // On the server's connection threads: notes the request's path and waits for the opening.
  void pass(std::string path) {
    std::unique_lock lock(mutex_);
    held_.push_back(std::move(path));
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
  }
  // True once `count` requests of the engine whose paths hold `part` are held at once.
  bool wait_held(std::size_t count = 1, std::string_view part = "") {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, hang, [&] {
      return static_cast<std::size_t>(std::count_if(held_.begin(), held_.end(), [&](const std::string& path) {
               return path.find(part) != std::string::npos;
             })) >= count;
    });
  }
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> held_;  // paths
  bool open_ = false;
};

class NoWaiting : public ::testing::Test {
 protected:
  NoWaiting() {
    app_.state().manage(server_url_);
    app_.state().manage(media_token_);
    app_.state().manage(std::make_shared<EngineHandle>(start_engine_thread(engine_app_)));
    handler_ = invoke_handler(
        CommandContext{"0.2.0", AppFolders{folder_.path() / "config", folder_.path(), folder_.path()}, &environment_});
  }
  ~NoWaiting() override {
    // Ends the engine's waiting work before the server and the application go.
    gate_.open();
    std::shared_ptr<Outcome> disconnected = send("engine_disconnect");
    EXPECT_TRUE(disconnected->wait_for(hang));
  }

  std::shared_ptr<Outcome> send(std::string command, std::string args = "{}") {
    return send_command(handler_, app_, std::move(command), std::move(args));
  }
  std::shared_ptr<Outcome> media(std::string uri) { return get_from_scheme(media_handler_, app_, std::move(uri)); }
  void connect() {
    std::shared_ptr<Outcome> connected =
        send("engine_connect", R"({"token":"t","userId":"u-alice","serverUrl":")" + upstream_.url("") +
                                   R"(","channelsJson":)" + json_text(channels_json) + "}");
    ASSERT_TRUE(connected->wait_for(hang));
    ASSERT_EQ(connected->answer, (std::pair<bool, std::string>{true, "null"}));
  }
  static std::string json_text(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    return out + "\"";
  }

  // The media scheme's two calls, the REST proxy's and the realtime socket's answer at once;
  // everything the engine asks of the server waits for the gate.
  Gate gate_;
  core::testing::LoopbackServer upstream_{[this](const ReceivedRequest& request) {
    const std::string path = path_of(request);
    if (path.starts_with("/attachments/a1/link")) {
      return http_reply(200, "OK", R"({"url":"/files/a1","expires_at":"x"})", {{"Content-Type", "application/json"}});
    }
    if (path.starts_with("/files/a1")) return http_reply(200, "OK", "picture", {{"Content-Type", "image/png"}});
    if (path == "/users/me") return http_reply(200, "OK", R"({"id":"u-alice"})");
    if (path.starts_with("/ws")) return http_reply(404, "Not Found");
    gate_.pass(path);
    return http_reply(503, "Service Unavailable", "slow");
  }};
  core::testing::TemporaryFolder folder_;
  FixedEnvironment environment_;
  std::shared_ptr<ServerUrl> server_url_ = std::make_shared<ServerUrl>(upstream_.url(""));
  std::shared_ptr<MediaToken> media_token_ = std::make_shared<MediaToken>();
  std::shared_ptr<testing::RecordingApp> engine_app_ = std::make_shared<testing::RecordingApp>(folder_.path());
  FakeApp app_;
  webview_shell::InvokeHandler handler_;
  webview_shell::AsyncSchemeHandler media_handler_ = media_protocol_handler();
};

// Syncs asked for while one is under way join it, so the eight commands are loads of eight
// channels' history: each waits for a request of its own.
TEST_F(NoWaiting, EightWaitingEngineCommandsLeaveTheRuntimeToTheOtherRequests) {
  connect();
  std::vector<std::shared_ptr<Outcome>> loads;
  for (const char* channel : {"c-general", "c1", "c2", "c3", "c4", "c5", "c6", "c7"}) {
    loads.push_back(send("engine_load_older", std::string(R"({"channelId":")") + channel +
                                                  R"(","beforeSeq":100,"limit":50})"));
  }
  ASSERT_TRUE(gate_.wait_held(8, "/messages?before_seq=100")) << "the eight loads never all reached the server";

  std::shared_ptr<Outcome> picture = media("quelt-media://localhost/a1");
  std::shared_ptr<Outcome> profile =
      send("rest_request", R"({"request":{"method":"GET","path":"/users/me","headers":[]}})");
  std::shared_ptr<Outcome> config = send("app_config");
  for (const auto& [name, timed] : {std::pair{"media", picture}, {"rest_request", profile}, {"app_config", config}}) {
    EXPECT_TRUE(timed->wait_for(hang)) << name << " waited behind the engine's commands";
  }
  // The engine's commands were still waiting for the server all along.
  for (const auto& load : loads) EXPECT_FALSE(load->has_answer());
  gate_.open();
  ASSERT_TRUE(picture->has_answer() && profile->has_answer() && config->has_answer());
  EXPECT_EQ(picture->status, 200);
  EXPECT_EQ(picture->answer->second, "picture");
  EXPECT_TRUE(profile->answer->first) << profile->answer->second;
  EXPECT_NE(profile->answer->second.find(R"("status":200)"), std::string::npos) << profile->answer->second;
  EXPECT_TRUE(config->answer->first);
  // They were waiting for the server, and answer once it does.
  for (const auto& load : loads) EXPECT_TRUE(load->wait_for(hang));
}

TEST_F(NoWaiting, ASendShowsAsSendingWhileASyncWaitsForTheServer) {
  connect();
  std::shared_ptr<Outcome> sync = send("engine_sync");
  ASSERT_TRUE(gate_.wait_held());
  std::shared_ptr<Outcome> sent = send(
      "engine_enqueue_message", R"({"channelId":"c-general","draftJson":"{\"body\":\"while the server is slow\"}"})");
  ASSERT_TRUE(engine_app_->wait_for(
      [](const std::vector<testing::EmittedEvent>& events) {
        for (const testing::EmittedEvent& event : events) {
          if (event.name == "engine://state" &&
              status_of_body(event.payload, "while the server is slow") == "sending") {
            return true;
          }
        }
        return false;
      },
      std::chrono::duration_cast<std::chrono::milliseconds>(hang)))
      << "the send waited behind the sync";
  // The send's answer follows its outbox run, which waits for the server too.
  EXPECT_FALSE(sync->has_answer());
  EXPECT_FALSE(sent->has_answer());
}

}  // namespace
}  // namespace quelt::host
