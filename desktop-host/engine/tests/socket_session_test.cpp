// The realtime session on the wire: a real engine thread against a scripted WebSocket server,
// which records each connection's handshake and every frame the client sends.

#include <quelt/host/engine_thread.hpp>
#include <quelt/json/json_value.hpp>

#include <quelt/testing/loopback_server.hpp>
#include <quelt/testing/temporary_folder.hpp>
#include "recording_app.hpp"
#include "scripted_socket_server.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using quelt::host::EngineCommand;
using quelt::host::EngineHandle;
using quelt::host::engine_request;
using quelt::host::testing::EmittedEvent;
using quelt::host::testing::RecordingApp;
using quelt::host::testing::ScriptedSocketServer;
using Send = ScriptedSocketServer::Send;
using Script = ScriptedSocketServer::Script;
using Connections = std::vector<ScriptedSocketServer::Connection>;

// "true", "false" and "reconnected", in the order the session reported them.
std::vector<std::string> connection_reports(const std::vector<EmittedEvent>& events) {
  std::vector<std::string> reports;
  for (const EmittedEvent& event : events) {
    if (event.name == "engine://connected") reports.push_back(event.payload);
    if (event.name == "engine://reconnected") reports.push_back("reconnected");
  }
  return reports;
}

class SocketSession : public ::testing::Test {
 protected:
  // The periodic task stays out of the way; reconnects come quickly.
  EngineHandle start(std::chrono::milliseconds reconnect = 100ms) {
    engine_.emplace(quelt::host::start_engine_thread(app, {.periodic = 1h, .reconnect = reconnect}));
    return *engine_;
  }
  // The engine thread ends once the last handle goes; it lets go of the application last.
  void TearDown() override {
    engine_.reset();
    for (int i = 0; i < 500 && app.use_count() > 1; ++i) std::this_thread::sleep_for(10ms);
  }
  void connect(const EngineHandle& engine, const std::string& server_url, std::string channels_json) {
    const auto answer =
        engine_request(engine, EngineCommand::Connect{"t+k/=", "u-alice", server_url, std::move(channels_json), {}});
    ASSERT_TRUE(answer.has_value()) << answer.error();
  }
  // Waits until the reports so far begin with `expected`.
  bool reported(std::vector<std::string> expected) {
    return app->wait_for([&](const auto& events) {
      const std::vector<std::string> reports = connection_reports(events);
      return reports.size() >= expected.size() && std::equal(expected.begin(), expected.end(), reports.begin());
    });
  }

  std::optional<EngineHandle> engine_;
  quelt::core::testing::TemporaryFolder folder;
  std::shared_ptr<RecordingApp> app = std::make_shared<RecordingApp>(folder.path());
};

TEST_F(SocketSession, EveryConnectionSubscribesTheTrackedChannelsThenReportsWatching) {
  ScriptedSocketServer server({Script{{}, /*close_at_once=*/true}, Script{}});
  EngineHandle engine = start();
  ASSERT_TRUE(engine.post(EngineCommand::Activity{false}));  // before Connect: replayed by each connection
  connect(engine, server.url(),
          R"([{"id":"c-2","workspace_id":"w","name":"b","kind":"standard"},)"
          R"({"id":"c-\"1\"","workspace_id":"w","name":"a","kind":"standard"}])");
  ASSERT_TRUE(server.wait_for([](const Connections& c) { return c.size() == 2 && c[1].received.size() == 3; }));

  const std::vector<std::string> expected = {R"({"type":"subscribe","channel_id":"c-2"})",
                                             R"({"type":"subscribe","channel_id":"c-\"1\""})",
                                             R"({"type":"activity","watching":false})"};
  const Connections connections = server.connections();
  EXPECT_EQ(connections[1].received, expected);
  // The first connection was closed by the server at once; what it got is a prefix of the same.
  ASSERT_LE(connections[0].received.size(), 3u);
  EXPECT_TRUE(std::equal(connections[0].received.begin(), connections[0].received.end(), expected.begin()));
  for (const auto& connection : connections) {
    EXPECT_EQ(connection.target, "/ws?token=t%2Bk%2F%3D");
    EXPECT_EQ(connection.header_names,
              (std::vector<std::string>{"host", "upgrade", "connection", "sec-websocket-key", "sec-websocket-version"}))
        << "no header of our own";
  }
  EXPECT_TRUE(reported({"true", "false", "true", "reconnected"}));
}

TEST_F(SocketSession, BinaryAndPingAreDroppedAndTheConnectionStaysOpen) {
  ScriptedSocketServer server({Script{{{Send::Kind::binary, R"({"type":"typing","channel_id":"c-1","user_id":"u-bob"})"},
                                 {Send::Kind::ping, "are you there"},
                                 {Send::Kind::text, R"({"type":"typing","channel_id":"c-1","user_id":"u-carol"})"}},
                                false}});
  EngineHandle engine = start();
  connect(engine, server.url(), "[]");
  ASSERT_TRUE(app->wait_for([](const auto& events) {
    for (const EmittedEvent& event : events) {
      if (event.name == "engine://typing") return true;
    }
    return false;
  }));
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(app->payloads("engine://typing"),
            std::vector<std::string>{R"({"channel_id":"c-1","type":"typing","user_id":"u-carol"})"});
  EXPECT_EQ(connection_reports(app->events()), std::vector<std::string>{"true"});
  EXPECT_EQ(server.connections().size(), 1u);
  EXPECT_FALSE(server.connections()[0].ended);

  // A queued frame goes out on the same connection, after the connect frames.
  ASSERT_TRUE(engine.post(EngineCommand::SendFrame{R"({"type":"typing","channel_id":"c-1"})"}));
  ASSERT_TRUE(server.wait_for([](const Connections& c) { return c[0].received.size() == 2; }));
  EXPECT_EQ(server.connections()[0].received[1], R"({"type":"typing","channel_id":"c-1"})");
}

TEST_F(SocketSession, AFramePostedDuringTheReconnectWaitIsDropped) {
  ScriptedSocketServer server({Script{{}, true}, Script{}});
  EngineHandle engine = start(600ms);
  connect(engine, server.url(), "[]");
  ASSERT_TRUE(reported({"true", "false"}));
  ASSERT_TRUE(engine.post(EngineCommand::SendFrame{R"({"type":"typing","channel_id":"c-1"})"}));
  ASSERT_TRUE(engine.post(EngineCommand::Subscribe{"c-late"}));  // tracked, but not sent now
  ASSERT_TRUE(reported({"true", "false", "true", "reconnected"}));
  ASSERT_TRUE(server.wait_for([](const Connections& c) { return c.size() == 2 && c[1].received.size() == 2; }));
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(server.connections()[1].received,
            (std::vector<std::string>{R"({"type":"subscribe","channel_id":"c-late"})",
                                      R"({"type":"activity","watching":true})"}));
}

TEST_F(SocketSession, DisconnectAbortsTheSessionWithoutReportingALoss) {
  ScriptedSocketServer server({Script{}});
  EngineHandle engine = start();
  connect(engine, server.url(), "[]");
  ASSERT_TRUE(server.wait_for([](const Connections& c) { return c.size() == 1 && c[0].received.size() == 1; }));
  ASSERT_TRUE(engine_request(engine, EngineCommand::Disconnect{}).has_value());
  ASSERT_TRUE(server.wait_for([](const Connections& c) { return c[0].ended; })) << "the connection is dropped";
  ASSERT_TRUE(engine.post(EngineCommand::SendFrame{R"({"type":"typing","channel_id":"c-1"})"}));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(connection_reports(app->events()), std::vector<std::string>{"true"});
  EXPECT_EQ(server.connections().size(), 1u) << "no new attempt";
  EXPECT_EQ(server.connections()[0].received.size(), 1u);
}

// A server that takes the upgrade request and never answers it: a Disconnect during the
// WebSocket handshake ends the attempt, closes its connection, and leaves nothing of it running.
TEST_F(SocketSession, DisconnectDuringTheWebSocketHandshakeClosesTheConnection) {
  quelt::core::testing::LoopbackServer server([](const quelt::core::testing::ReceivedRequest& request) {
    if (!request.request_line().starts_with("GET /ws?")) {
      quelt::core::testing::Reply refused = quelt::core::testing::http_reply(404, "Not Found");
      refused.close = true;
      return refused;
    }
    quelt::core::testing::Reply silent;
    silent.stall = true;
    return silent;
  });
  const auto upgrades = [&server] {
    std::size_t count = 0;
    for (const auto& request : server.requests()) count += request.request_line().starts_with("GET /ws?");
    return count;
  };
  EngineHandle engine = start();
  connect(engine, server.url(""), "[]");
  for (int i = 0; i < 1000 && upgrades() == 0; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(upgrades(), 1u);
  ASSERT_TRUE(engine_request(engine, EngineCommand::Disconnect{}).has_value());
  for (int i = 0; i < 1000 && server.closed_connections() < server.connections(); ++i) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(server.closed_connections(), server.connections()) << "the connection is dropped";
  EXPECT_EQ(upgrades(), 1u) << "no new attempt";
  // The engine goes on serving: the aborted handshake left nothing behind.
  EXPECT_EQ(*engine_request(engine, EngineCommand::State{}), "null");
  EXPECT_TRUE(connection_reports(app->events()).empty());
}

TEST_F(SocketSession, AnUnusableUrlFailsEveryAttemptAndKeepsRetrying) {
  for (const char* server_url : {"ftp://127.0.0.1:9", "http://", "not a url at all"}) {
    SCOPED_TRACE(server_url);
    app = std::make_shared<RecordingApp>(folder.path());
    EngineHandle engine = start(50ms);
    connect(engine, server_url, "[]");
    EXPECT_TRUE(reported({"false", "false", "false"}));
    ASSERT_TRUE(engine_request(engine, EngineCommand::Disconnect{}).has_value());
  }
}

// A burst that reaches the socket at once, then the server's Close: every frame is applied, the
// state is rebuilt once per run of frames rather than once per frame, and the Close behind the
// burst is read, so the session reconnects.
TEST_F(SocketSession, ABurstIsAppliedInRunsAndTheCloseBehindItIsRead) {
  constexpr int burst = 2000;
  Script bursting{{}, /*close_at_once=*/true};
  for (int seq = 1; seq <= burst; ++seq) {
    bursting.after_handshake.push_back(
        {Send::Kind::text, R"({"type":"message","id":"m)" + std::to_string(seq) +
                               R"(","channel_id":"c-1","author_id":"u-bob","client_msg_id":"k)" + std::to_string(seq) +
                               R"(","seq":)" + std::to_string(seq) +
                               R"(,"body":"hi","created_at":"2024-01-05T10:00:00Z"})"});
  }
  // The read frame comes last: the application hears of it after the state holding the burst.
  bursting.after_handshake.push_back(
      {Send::Kind::text, R"({"type":"read","channel_id":"c-1","user_id":"u-bob","last_read_seq":2000})"});
  ScriptedSocketServer server({bursting, Script{}});
  EngineHandle engine = start();
  connect(engine, server.url(), R"([{"id":"c-1","workspace_id":"w","name":"one","kind":"standard"}])");
  ASSERT_TRUE(reported({"true", "false", "true", "reconnected"}));

  const std::vector<EmittedEvent> events = app->events();
  std::size_t states = 0;
  std::size_t held_at_read = 0;
  for (const EmittedEvent& event : events) {
    if (event.name == "engine://read") break;
    if (event.name != "engine://state") continue;
    ++states;
    auto snapshot = quelt::core::parse_json_value(event.payload);
    ASSERT_TRUE(snapshot.has_value());
    held_at_read = snapshot->find("messages")->as_array()->size();
  }
  EXPECT_EQ(held_at_read, static_cast<std::size_t>(burst));
  EXPECT_LT(states, static_cast<std::size_t>(burst / 10)) << "a rebuild per frame";
  EXPECT_EQ(app->payloads("engine://read").size(), 1u);
}

}  // namespace
