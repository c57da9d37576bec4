// A channel's local history across a reconnect: #general holds 1,000 messages, the socket
// drops, 150 more arrive as frames on the next connection, and the catch-up sync after it
// keeps all of them instead of cutting the channel to the latest window.

#include "fault_story.hpp"
#include "latest_state_app.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using quelt::host::engine_request;
using quelt::host::EngineCommand;
using quelt::host::start_engine_thread;
using quelt::host::testing::general_in_state;
using quelt::host::testing::LatestStateApp;

class ReconnectHistory : public quelt::host::testing::FaultStory {
 protected:
  void burst(int count) {
    const std::string request =
        R"({"user_id":"u-bob","channel_id":"c-general","rate":)" + std::to_string(count) + R"(,"seconds":1})";
    ASSERT_EQ(server_->request("POST", "/__test/burst", request)->status, 202);
  }
};

TEST_F(ReconnectHistory, TheCatchUpAfterAReconnectKeepsEveryStoredMessage) {
  auto app = tracked(std::make_shared<LatestStateApp>(folder_.path()));
  // No periodic sync: the one catch-up is the test's own, after the 150 frames.
  auto engine = start_engine_thread(app, {.periodic = 1h, .reconnect = 100ms});
  ASSERT_TRUE(engine_request(engine, connect()).has_value());
  for (int i = 0; i < 500 && !app->connected(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(app->connected());
  ASSERT_TRUE(engine_request(engine, EngineCommand::Sync{}).has_value());  // caught up: frames raise the position

  const auto holds = [&](std::size_t count) {
    for (int i = 0; i < 600 && general_in_state(*engine_request(engine, EngineCommand::State{})).size() < count; ++i) {
      std::this_thread::sleep_for(100ms);
    }
    return general_in_state(*engine_request(engine, EngineCommand::State{})).size();
  };
  burst(1000);
  ASSERT_EQ(holds(1003), 1003u) << "the seed's 3 and the burst's 1,000";

  ASSERT_EQ(server_->request("POST", "/__test/users/u-alice/drop-sockets")->body, R"({"dropped":1})");
  for (int i = 0; i < 500 && app->connections() < 2; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(app->connections(), 2);
  for (int i = 0; i < 500 && !app->connected(); ++i) std::this_thread::sleep_for(10ms);
  burst(150);
  ASSERT_EQ(holds(1153), 1153u);

  ASSERT_TRUE(engine_request(engine, EngineCommand::Sync{}).has_value());
  EXPECT_EQ(general_in_state(*engine_request(engine, EngineCommand::State{})), server_general());
}

}  // namespace
