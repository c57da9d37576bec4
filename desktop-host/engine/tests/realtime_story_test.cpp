// Stories of the realtime session against the fake server: reconnects, the token of each
// attempt, and what every kind of server frame does to the store and the emitted events.

#include <quelt/host/engine_thread.hpp>
#include <quelt/json/json_value.hpp>
#include <quelt/testing/fake_server_process.hpp>

#include <quelt/testing/temporary_folder.hpp>
#include "fake_server_suite.hpp"
#include "raw_database.hpp"
#include "recording_app.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using quelt::core::JsonValue;
using quelt::host::engine_request;
using quelt::host::EngineCommand;
using quelt::host::EngineHandle;
using quelt::host::testing::EmittedEvent;
using quelt::host::testing::RecordingApp;
using Events = std::vector<EmittedEvent>;

// Runs the engine thread against a fake server process and judges it by the events a recording
// application receives. Each test connects, provokes the server through its /__test paths or posts
// a command to the engine, and then waits for a condition over all the events so far, since the
// engine works on its own thread. The helpers below read that event list, mostly its latest state
// snapshot. This constant is the channel list handed over on connecting.
constexpr const char* general = R"([{"id":"c-general","workspace_id":"w-acme","name":"general","kind":"standard"}])";

std::size_t count_of(const Events& events, std::string_view name, std::string_view payload = {}) {
  std::size_t count = 0;
  for (const EmittedEvent& event : events) {
    if (event.name == name && (payload.empty() || event.payload == payload)) ++count;
  }
  return count;
}

// The message with that server id in the last emitted snapshot.
std::optional<JsonValue> message_in_last_state(const Events& events, std::string_view id) {
  // Goes backwards, so the newest snapshot decides. If the message is not in it the answer is
  // nullopt, even when an older snapshot held it.
  for (auto event = events.rbegin(); event != events.rend(); ++event) {
    if (event->name != "engine://state") continue;
    auto state = quelt::core::parse_json_value(event->payload);
    if (!state) return std::nullopt;
    for (const JsonValue& message : *state->find("messages")->as_array()) {
      // A message whose id is not a string is passed over.
      const std::string* held = message.find("id")->as_string();
      if (held && *held == id) return message;
    }
    return std::nullopt;
  }
  return std::nullopt;
}

std::string text_of(const std::optional<JsonValue>& message, std::string_view key) {
  const JsonValue* member = message ? message->find(key) : nullptr;
  return member && member->as_string() ? *member->as_string() : std::string("<none>");
}

class RealtimeStory : public quelt::host::testing::FakeServerSuite {
 protected:
  // The engine thread ends once the last handle goes; it lets go of the application last.
  void TearDown() override {
    engine_.reset();
    // Waits at most 500 × 10 ms = 5 s for the thread to drop its share of the application. The
    // handle copies held by the test went with its body, so the reset above let go of the last
    // one.
    for (int i = 0; i < 500 && app.use_count() > 1; ++i) std::this_thread::sleep_for(10ms);
  }
  EngineHandle connect() {
    // With the periodic work an hour away, it does not fire during a test, and a test that needs a
    // sync asks for one. The short reconnect delay keeps the retries quick.
    engine_.emplace(quelt::host::start_engine_thread(app, {.periodic = 1h, .reconnect = 150ms}));
    EngineHandle engine = *engine_;
    const auto connected =
        engine_request(engine, EngineCommand::Connect{token_, "u-alice", server_->url(), general, {}});
    EXPECT_TRUE(connected.has_value()) << connected.error();
    return engine;
  }
  // A failed ASSERT leaves only this helper. The test is marked as failed but carries on with its
  // next line.
  void control(std::string_view method, std::string_view path, std::string_view body, long status) {
    auto reply = server_->request(method, path, body);
    ASSERT_TRUE(reply.has_value()) << reply.error();
    ASSERT_EQ(reply->status, status) << path << ": " << reply->body;
  }
  // The frame is put into the request as JSON, not as a quoted string, so it must be a valid JSON
  // value itself.
  void inject(const std::string& frame) {
    control("POST", "/__test/frames", R"({"user_id":"u-alice","frame":)" + frame + "}", 200);
  }
  bool until(const std::function<bool(const Events&)>& holds) { return app->wait_for(holds); }
  std::vector<std::string> socket_requests() {
    std::vector<std::string> paths;
    auto log = quelt::core::parse_json_value(server_->request("GET", "/__test/requests")->body);
    for (const JsonValue& entry : *log->as_array()) {
      const std::string& path = *entry.find("path")->as_string();
      // "/workspaces/..." does not begin with "/ws", so ordinary requests are left out.
      if (path.starts_with("/ws")) paths.push_back(path);
    }
    return paths;
  }

  // Must be emptied in TearDown. Members are destroyed in reverse order, so left to itself this
  // handle would go last, after the folder that the engine's database lives in.
  std::optional<EngineHandle> engine_;
  quelt::core::testing::TemporaryFolder folder;
  std::shared_ptr<RecordingApp> app = std::make_shared<RecordingApp>(folder.path());
};

TEST_F(RealtimeStory, ARefusedFirstAttemptIsRetriedAndReportedAsAReconnect) {
  // Set before connecting, so that it meets the very first attempt.
  control("POST", "/__test/force", R"({"path":"/ws","status":503})", 204);
  EngineHandle engine = connect();
  ASSERT_TRUE(until([](const Events& e) { return count_of(e, "engine://reconnected") == 1; }));
  std::vector<std::string> reports;
  for (const EmittedEvent& event : app->events()) {
    if (event.name == "engine://connected" || event.name == "engine://reconnected") reports.push_back(event.payload);
  }
  // "false" is the refused attempt, "true" the second one, and "null" the payload of the
  // reconnected event, which comes even though no connection had been up before.
  EXPECT_EQ(reports, (std::vector<std::string>{"false", "true", "null"}));
  EXPECT_EQ(socket_requests().size(), 2u);
}

TEST_F(RealtimeStory, ANewTokenIsUsedFromTheNextAttemptOn) {
  EngineHandle engine = connect();
  ASSERT_TRUE(until([](const Events& e) { return count_of(e, "engine://connected", "true") == 1; }));
  const std::string renewed = *server_->sign_in("alice@example.test", "alice-password");
  // With equal tokens the logged paths could not show which one an attempt used.
  ASSERT_NE(renewed, token_);
  ASSERT_TRUE(engine.post(EngineCommand::SetToken{renewed}));
  // There is no event to wait for when nothing should happen. 300 ms is twice the reconnect delay,
  // time enough for a needless reconnect to show.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(socket_requests(), std::vector<std::string>{"/ws?token=" + token_}) << "the open connection stays";
  EXPECT_EQ(count_of(app->events(), "engine://connected", "false"), 0u);

  // Only a lost connection brings on the next attempt, and with it the new token.
  control("POST", "/__test/users/u-alice/drop-sockets", "", 200);
  ASSERT_TRUE(until([](const Events& e) { return count_of(e, "engine://reconnected") == 1; }));
  EXPECT_EQ(socket_requests(), (std::vector<std::string>{"/ws?token=" + token_, "/ws?token=" + renewed}));
}

TEST_F(RealtimeStory, ServerFramesReachTheStoreAndTheWebView) {
  EngineHandle engine = connect();
  // Waits for the seeded messages as well as the connection, because the steps below edit and
  // delete them.
  ASSERT_TRUE(until([](const Events& e) {
    return count_of(e, "engine://connected", "true") == 1 && message_in_last_state(e, "m-g3").has_value();
  }));

  // A new message from someone else.
  control("POST", "/__test/messages", R"({"user_id":"u-bob","channel_id":"c-general","body":"fresh news"})", 201);
  ASSERT_TRUE(until([](const Events& e) {
    return !e.empty() && e.back().name == "engine://state" &&
           e.back().payload.find(R"("body":"fresh news")") != std::string::npos;
  }));

  // Our own edit and deletion come back as frames.
  ASSERT_TRUE(
      engine.post(EngineCommand::SendFrame{R"({"type":"edit_message","message_id":"m-g1","body":"Hello, all!"})"}));
  ASSERT_TRUE(
      until([](const Events& e) { return text_of(message_in_last_state(e, "m-g1"), "body") == "Hello, all!"; }));
  EXPECT_NE(text_of(message_in_last_state(app->events(), "m-g1"), "edited_at"), "<none>");
  ASSERT_TRUE(engine.post(EngineCommand::SendFrame{R"({"type":"delete_message","message_id":"m-g3"})"}));
  ASSERT_TRUE(until([](const Events& e) {
    return text_of(message_in_last_state(e, "m-g3"), "deleted_at") == "2026-01-05T09:02:00Z";
  })) << "marked deleted at its own creation time";
  EXPECT_EQ(text_of(message_in_last_state(app->events(), "m-g3"), "body"), "");

  // An attachment's processing state.
  control("POST", "/__test/seed",
          R"({"messages":[{"id":"m-pic","channel_id":"c-general","author_id":"u-bob","body":"pic",)"
          R"("created_at":"2026-01-05T11:00:00Z","attachments":[{"id":"a-pic","kind":"file","filename":"p.txt",)"
          R"("mime":"text/plain","base64":"aGk="}]}]})",
          204);
  // Brings the seeded message and its attachment into the store before the attachment's state is
  // changed.
  ASSERT_TRUE(engine_request(engine, EngineCommand::Sync{}).has_value());
  control("PATCH", "/__test/attachments/a-pic", R"({"status":"failed","failed_reason":"too big"})", 200);
  ASSERT_TRUE(until([](const Events& e) {
    // Kept in a local because `attachments` points into it.
    const auto message = message_in_last_state(e, "m-pic");
    const JsonValue* attachments = message ? message->find("attachments") : nullptr;
    return attachments && text_of((*attachments->as_array())[0], "failed_reason") == "too big";
  }));

  // Forwarded kinds, and presence, which is also applied.
  inject(R"({"type":"typing","channel_id":"c-general","user_id":"u-bob"})");
  inject(R"({"type":"notification","id":"n-9","kind":"dm","author_username":"bob","body":"psst"})");
  // Injected last on purpose: frames arrive in order on one connection, so once this one shows,
  // the typing and notification frames have been dealt with and can be checked without waiting.
  inject(R"({"type":"presence","user_id":"u-dan","online":true})");
  ASSERT_TRUE(until([](const Events& e) {
    return count_of(e, "engine://presence", R"({"online":true,"type":"presence","user_id":"u-dan"})") == 1;
  }));
  // A second wait, because presence is forwarded before it is applied: the event can be there
  // while the snapshot with u-dan is still to come.
  ASSERT_TRUE(until([](const Events& e) {
    return !e.empty() && e.back().name == "engine://state" && e.back().payload.find(R"("u-dan")") != std::string::npos;
  }));
  EXPECT_EQ(
      count_of(app->events(), "engine://typing", R"({"channel_id":"c-general","type":"typing","user_id":"u-bob"})"),
      1u);
  EXPECT_EQ(count_of(app->events(), "engine://notification"), 1u);
  ASSERT_EQ(app->notified().size(), 1u);

  // An edit of a message the store does not hold still moves the channel's position.
  inject(R"({"type":"message_edited","message_id":"m-elsewhere","channel_id":"c-general","seq":40,"body":"x",)"
         R"("edited_at":"2026-01-06T00:00:00Z"})");
  // The position is read from the engine's database file through a second connection.
  quelt::core::testing::RawDatabase database((folder.path() / "quelt-u-alice.sqlite").string());
  database.exec("PRAGMA busy_timeout = 5000");  // the engine writes meanwhile
  const std::string position = "SELECT last_seq FROM sync_state WHERE channel_id = 'c-general'";
  // Polls for up to 200 × 20 ms = 4 s. The check after the loop repeats the comparison, so a
  // timeout fails and shows the value found.
  for (int i = 0; i < 200 && database.column(position) != std::vector<std::optional<std::string>>{"40"}; ++i) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(database.column(position), std::vector<std::optional<std::string>>{"40"});

  // A new connection forgets who was online: u-dan came only through the frame above.
  control("POST", "/__test/users/u-alice/drop-sockets", "", 200);
  ASSERT_TRUE(until([](const Events& e) {
    for (std::size_t i = 0; i < e.size(); ++i) {
      if (e[i].name != "engine://reconnected") continue;
      // Only snapshots after the reconnect count, since those from before u-dan's presence frame
      // lack the name too and would satisfy the wait at once.
      for (std::size_t j = i + 1; j < e.size(); ++j) {
        if (e[j].name == "engine://state" && e[j].payload.find(R"("u-dan")") == std::string::npos) return true;
      }
    }
    return false;
  }));
}

}  // namespace
