// Stories on a real engine thread against the fake server: a real SQLite store in a temporary
// folder, the server's REST API, and a recording application handle in place of the window.

#include <quelt/host/engine_thread.hpp>
#include <quelt/json/json_value.hpp>
#include <quelt/testing/fake_server_process.hpp>
#include <quelt/testing/loopback_server.hpp>

#include <quelt/testing/temporary_folder.hpp>
#include <quelt/testing/threads_named.hpp>
#include "fake_server_suite.hpp"
#include "recording_app.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

quelt::core::Draft draft(std::string body) {
  quelt::core::Draft draft;
  draft.body = std::move(body);
  return draft;
}
using quelt::core::testing::FakeServerProcess;
using quelt::host::Answer;
using quelt::host::engine_request;
using quelt::host::EngineCommand;
using quelt::host::EngineHandle;
using quelt::host::testing::EmittedEvent;
using quelt::host::testing::RecordingApp;

constexpr const char* general_only =
    R"([{"id":"c-general","workspace_id":"w-acme","name":"general","kind":"standard"}])";
constexpr const char* alice_channels =
    R"([{"id":"c-general","workspace_id":"w-acme","name":"general","kind":"standard"},)"
    R"({"id":"d-alice-bob","workspace_id":"","name":"","kind":"dm"}])";

// The status of the message with that client_msg_id in a snapshot text, or "" when absent.
std::string status_in(const std::string& snapshot, const std::string& client_msg_id) {
  quelt::core::Result<quelt::core::JsonValue, quelt::core::JsonError> state = quelt::core::parse_json_value(snapshot);
  if (!state) return "";
  const quelt::core::JsonValue* messages = state->find("messages");
  if (!messages || !messages->as_array()) return "";
  for (const quelt::core::JsonValue& message : *messages->as_array()) {
    const quelt::core::JsonValue* id = message.find("client_msg_id");
    if (id && id->as_string() && *id->as_string() == client_msg_id) return *message.find("status")->as_string();
  }
  return "";
}

// Waits for an "engine://state" in which that message is "sent".
bool published_as_sent(const RecordingApp& app, const std::string& client_msg_id) {
  return app.wait_for([&](const std::vector<EmittedEvent>& events) {
    for (const EmittedEvent& event : events) {
      if (event.name == "engine://state" && status_in(event.payload, client_msg_id) == "sent") return true;
    }
    return false;
  });
}

bool any_state_holds(const std::vector<EmittedEvent>& events, std::string_view text) {
  for (const EmittedEvent& event : events) {
    if (event.name == "engine://state" && event.payload.find(text) != std::string::npos) return true;
  }
  return false;
}

class EngineThread : public quelt::host::testing::FakeServerSuite {
 protected:
  EngineCommand::Connect connect(const FakeServerProcess& server, std::string channels_json = alice_channels) {
    return EngineCommand::Connect{token_, "u-alice", server.url(), std::move(channels_json), {}};
  }
  std::string state(const EngineHandle& engine) { return *engine_request(engine, EngineCommand::State{}); }

  quelt::core::testing::TemporaryFolder folder;
  std::shared_ptr<RecordingApp> app = std::make_shared<RecordingApp>(folder.path());
};

TEST_F(EngineThread, CommandsAreServedOneAtATimeInArrivalOrder) {
  EngineHandle engine = quelt::host::start_engine_thread(app);
  // Both are queued before either is served: State must see the finished Connect.
  auto [connect_reply, connected] = quelt::host::one_shot<Answer<void>>();
  auto [state_reply, stated] = quelt::host::one_shot<Answer<std::string>>();
  EngineCommand::Connect request = connect(*server_);
  request.reply = std::move(connect_reply);
  ASSERT_TRUE(engine.post(std::move(request)));
  ASSERT_TRUE(engine.post(EngineCommand::State{std::move(state_reply)}));
  const std::optional<Answer<std::string>> snapshot = stated.wait();
  const std::optional<Answer<void>> connect_answer = connected.wait();
  ASSERT_TRUE(connect_answer && connect_answer->has_value()) << connect_answer->error();
  ASSERT_TRUE(snapshot && snapshot->has_value());
  EXPECT_NE(**snapshot, "null");
  EXPECT_NE((**snapshot).find(R"("id":"d-alice-bob")"), std::string::npos);

  // The watcher's first event, then the initial sync's messages.
  // The realtime session publishes too, so a state between the two channels' pages may come first.
  ASSERT_TRUE(app->wait_for([](const auto& events) {
    return any_state_holds(events, "Stand-up at ten") && any_state_holds(events, "Got a minute?");
  }));
  EXPECT_EQ(app->events().front().name, "engine://state");
  EXPECT_NE(state(engine).find("Got a minute?"), std::string::npos);

  // Marking read and loading older pages go through the same queue.
  EXPECT_TRUE(engine_request(engine, EngineCommand::MarkRead{"d-alice-bob", 1, {}}).has_value());
  EXPECT_EQ(*engine_request(engine, EngineCommand::LoadOlder{"c-general", 2, 10, {}}), 1u);
  EXPECT_EQ(engine_request(engine, EngineCommand::LoadOlder{"c-nowhere", 2, 10, {}}).error(),
            "transport error: unknown workspace for channel c-nowhere");
}

TEST_F(EngineThread, ConnectWhileConnectedWithABadChannelListLeavesNoConnection) {
  EngineHandle engine = quelt::host::start_engine_thread(app);
  ASSERT_TRUE(engine_request(engine, connect(*server_)).has_value());
  const Answer<void> again = engine_request(engine, connect(*server_, "[1]"));
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error(), "invalid type: integer `1`, expected struct Channel at line 1 column 2");
  EXPECT_EQ(state(engine), "null");
  EXPECT_EQ(engine_request(engine, EngineCommand::Sync{}).error(), "not connected");
  // The old connection's tasks are gone: a message posted now reaches no snapshot.
  const std::size_t states_before = app->payloads("engine://state").size();
  ASSERT_EQ(server_
                ->request("POST", "/__test/messages",
                          R"({"user_id":"u-bob","channel_id":"c-general","body":"after the reset"})")
                ->status,
            201);
  std::this_thread::sleep_for(300ms);
  const std::vector<std::string> states = app->payloads("engine://state");
  for (std::size_t i = states_before; i < states.size(); ++i) {
    EXPECT_EQ(states[i].find("after the reset"), std::string::npos);
  }
}

// The server is down: its port refuses every connection. The port stays bound (never
// listening) for the whole test, so no other process can start serving on it meanwhile, as it
// could on the freed port of a stopped server.
TEST_F(EngineThread, EnqueueWithTheServerDownAnswersTheClientMessageId) {
  const int refusing = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(refusing, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  ASSERT_EQ(::bind(refusing, reinterpret_cast<sockaddr*>(&address), length), 0);
  ASSERT_EQ(::getsockname(refusing, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string down = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));

  EngineHandle engine = quelt::host::start_engine_thread(app);
  ASSERT_TRUE(engine_request(engine, EngineCommand::Connect{token_, "u-alice", down, alice_channels, {}}).has_value());
  const Answer<std::string> enqueued =
      engine_request(engine, EngineCommand::EnqueueMessage{"c-general", draft("anyone?"), {}});
  ASSERT_TRUE(enqueued.has_value()) << enqueued.error();
  EXPECT_TRUE(enqueued->starts_with("desktop-")) << *enqueued;
  EXPECT_TRUE(enqueued->ends_with(":1")) << *enqueued;
  EXPECT_EQ(status_in(state(engine), *enqueued), "failed");
  const Answer<void> synced = engine_request(engine, EngineCommand::Sync{});
  ASSERT_FALSE(synced.has_value());
  EXPECT_TRUE(synced.error().starts_with("transport error: ")) << synced.error();
  ::close(refusing);
}

TEST_F(EngineThread, PeriodicFlushResendsAFailedMessage) {
  EngineHandle engine = quelt::host::start_engine_thread(app, {.periodic = 700ms, .reconnect = 100ms});
  ASSERT_TRUE(engine_request(engine, connect(*server_)).has_value());
  ASSERT_EQ(server_
                ->request("POST", "/__test/force",
                          R"({"method":"POST","path":"/workspaces/w-acme/channels/c-general/messages","status":503})")
                ->status,
            204);
  const Answer<std::string> enqueued =
      engine_request(engine, EngineCommand::EnqueueMessage{"c-general", draft("second try"), {}});
  ASSERT_TRUE(enqueued.has_value()) << enqueued.error();
  const auto answered = std::chrono::steady_clock::now();
  EXPECT_EQ(status_in(state(engine), *enqueued), "failed");

  const std::string client_msg_id = *enqueued;
  ASSERT_TRUE(published_as_sent(*app, client_msg_id));
  EXPECT_GT(std::chrono::steady_clock::now() - answered, 300ms);  // not before the periodic wait
  EXPECT_EQ(status_in(state(engine), client_msg_id), "sent");
  const std::string log = server_->request("GET", "/__test/requests")->body;
  std::size_t posts = 0;
  for (std::size_t at = log.find(client_msg_id); at != std::string::npos; at = log.find(client_msg_id, at + 1)) ++posts;
  EXPECT_EQ(posts, 2u);  // the refused send and the periodic one
}

TEST_F(EngineThread, TrackChannelsOnAConnectedEngineStoresAndSyncsTheNewList) {
  EngineHandle engine = quelt::host::start_engine_thread(app);
  ASSERT_TRUE(engine_request(engine, connect(*server_, general_only)).has_value());
  EXPECT_EQ(state(engine).find(R"("id":"d-alice-bob")"), std::string::npos);

  const Answer<void> tracked = engine_request(engine, EngineCommand::TrackChannels{alice_channels, {}});
  ASSERT_TRUE(tracked.has_value()) << tracked.error();
  const std::string after = state(engine);
  EXPECT_NE(after.find(R"("id":"d-alice-bob")"), std::string::npos);
  EXPECT_NE(after.find("Got a minute?"), std::string::npos) << "the conversation's messages came with the sync";
  EXPECT_EQ(engine_request(engine, EngineCommand::TrackChannels{"[1]", {}}).error(),
            "invalid type: integer `1`, expected struct Channel at line 1 column 2");
}

// A proxy in front of the fake server that holds each heads request for a second: the initial
// sync is still under way when Disconnect is served. Disconnect aborts it with the connection's
// other work: its late heads reach nothing, no page is asked for and no state follows.
TEST_F(EngineThread, DisconnectDuringTheInitialSyncLetsNoStateFollow) {
  std::atomic<bool> heads_asked = false;
  std::atomic<bool> heads_answered = false;
  quelt::core::testing::LoopbackServer proxy([&](const quelt::core::testing::ReceivedRequest& request) {
    const std::string line = request.request_line();
    const std::string method = line.substr(0, line.find(' '));
    const std::string path = line.substr(method.size() + 1, line.rfind(' ') - method.size() - 1);
    if (path.starts_with("/ws")) return quelt::core::testing::http_reply(404, "Not Found");
    if (path == "/sync/heads") {
      heads_asked = true;
      std::this_thread::sleep_for(1s);
    }
    const std::string bearer = request.header("authorization").value_or("");
    auto passed = server_->request(method, path, request.body, bearer.substr(std::min<std::size_t>(7, bearer.size())));
    if (path == "/sync/heads") heads_answered = true;
    if (!passed) return quelt::core::testing::http_reply(502, "Bad Gateway");
    return quelt::core::testing::http_reply(static_cast<int>(passed->status), "Passed", passed->body,
                                            {{"Content-Type", "application/json"}});
  });
  EngineHandle engine = quelt::host::start_engine_thread(app);
  ASSERT_TRUE(
      engine_request(engine, EngineCommand::Connect{token_, "u-alice", proxy.url(""), general_only, {}}).has_value());
  for (int i = 0; i < 400 && !heads_asked; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(heads_asked) << "the initial sync asks for the heads";
  ASSERT_TRUE(engine_request(engine, EngineCommand::Disconnect{}).has_value());
  const std::size_t states = app->payloads("engine://state").size();

  for (int i = 0; i < 400 && !heads_answered; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(heads_answered);
  std::this_thread::sleep_for(500ms);
  for (const auto& request : proxy.requests()) {
    EXPECT_EQ(request.request_line().find("/channels/c-general/messages"), std::string::npos) << "no page asked for";
  }
  EXPECT_EQ(app->payloads("engine://state").size(), states);
  EXPECT_EQ(state(engine), "null");
}

TEST_F(EngineThread, TheFirstPeriodicFlushComesFiveSecondsAfterConnect) {
  EngineHandle engine = quelt::host::start_engine_thread(app);
  ASSERT_EQ(server_
                ->request("POST", "/__test/force",
                          R"({"method":"POST","path":"/workspaces/w-acme/channels/c-general/messages","status":503})")
                ->status,
            204);
  const auto connected = std::chrono::steady_clock::now();
  ASSERT_TRUE(engine_request(engine, connect(*server_, general_only)).has_value());
  const Answer<std::string> enqueued =
      engine_request(engine, EngineCommand::EnqueueMessage{"c-general", draft("at the first cycle"), {}});
  ASSERT_TRUE(enqueued.has_value()) << enqueued.error();
  ASSERT_EQ(status_in(state(engine), *enqueued), "failed");

  const std::string client_msg_id = *enqueued;
  ASSERT_TRUE(published_as_sent(*app, client_msg_id));
  const auto resent = std::chrono::steady_clock::now() - connected;
  EXPECT_GE(resent, 5s);
  EXPECT_LT(resent, 10s) << std::chrono::duration_cast<std::chrono::milliseconds>(resent).count() << " ms";
}

TEST_F(EngineThread, LoopServesTheQueueThenEndsWhenTheLastHandleGoes) {
  std::weak_ptr<RecordingApp> held = app;
  auto [first_reply, first] = quelt::host::one_shot<Answer<std::string>>();
  auto [second_reply, second] = quelt::host::one_shot<Answer<void>>();
  {
    EngineHandle engine = quelt::host::start_engine_thread(std::move(app));
    ASSERT_TRUE(engine.post(EngineCommand::State{std::move(first_reply)}));
    ASSERT_TRUE(engine.post(EngineCommand::Disconnect{std::move(second_reply)}));
  }
  EXPECT_EQ(**first.wait(), "null");
  EXPECT_TRUE(second.wait()->has_value());
  // The thread lets go of the application handle as it ends.
  for (int i = 0; i < 200 && !held.expired(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(held.expired());
}

// The page's word that it took a state may come after the engine thread has ended, its
// scheduler and io_context gone with it: the word then touches nothing of them.
TEST_F(EngineThread, APageWordAfterTheEngineThreadEndedTouchesNothingOfIt) {
  app->hold_deliveries();
  {
    EngineHandle engine = quelt::host::start_engine_thread(app);
    ASSERT_TRUE(engine_request(engine, connect(*server_)).has_value());
    ASSERT_TRUE(app->wait_for([](const auto& events) {
      return std::any_of(events.begin(), events.end(), [](const EmittedEvent& e) { return e.name == "engine://state"; });
    }));
  }
  // The test holds the application, so the thread's end shows only among the process's threads;
  // the limit only catches a thread that never ends.
  for (int i = 0; i < 2000 && quelt::core::testing::threads_named("quelt-engine") > 0; ++i) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_EQ(quelt::core::testing::threads_named("quelt-engine"), 0);
  EXPECT_EQ(app->take_held(), 1u);
}

// A page on the shell's thread takes each state as soon as it comes, during a burst of
// frames: the word crosses to the engine thread each time, and the last state the page got
// is the engine's own.
TEST_F(EngineThread, StatesTakenFromAnotherThreadDuringABurstEndWithTheEnginesState) {
  app->hold_deliveries();
  // Stopped and joined when the test ends, a failed assertion included.
  std::jthread page([&](const std::stop_token& stop) {
    std::size_t seen = 0;
    while (!stop.stop_requested()) {
      app->take_held();
      app->wait_for([&](const std::vector<EmittedEvent>& events) { return events.size() > seen; }, 20ms);
      seen = app->events().size();
    }
    app->take_held();
  });
  EngineHandle engine = quelt::host::start_engine_thread(app);
  ASSERT_TRUE(engine_request(engine, connect(*server_)).has_value());
  ASSERT_TRUE(app->wait_for([](const auto& events) { return any_state_holds(events, "Got a minute?"); }));
  ASSERT_EQ(server_
                ->request("POST", "/__test/burst",
                          R"({"user_id":"u-bob","channel_id":"c-general","rate":200,"seconds":2})")
                ->status,
            202);
  ASSERT_TRUE(app->wait_for([](const auto& events) { return any_state_holds(events, R"("burst 399")"); }, 60s));
  // Settled once the last state emitted is the engine's answer; the limit only catches a hang.
  std::string last;
  std::string answer;
  for (int i = 0; i < 3000; ++i) {
    answer = state(engine);
    const std::vector<std::string> states = app->payloads("engine://state");
    last = states.back();
    if (last == answer) break;
    std::this_thread::sleep_for(10ms);
  }
  page.request_stop();
  page.join();
  EXPECT_EQ(last, answer);
  EXPECT_NE(last.find(R"("burst 399")"), std::string::npos);
}

}  // namespace
