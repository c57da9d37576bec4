// A burst of realtime messages into #general, with the program's own periodic sync running:
// whether the engine lags behind its socket or the socket drops every 2 s, the burst ends with
// every one of its messages stored. QUELT_FAULT_SECONDS shortens or lengthens the bursts.

#include "fault_story.hpp"
#include "latest_state_app.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using quelt::host::engine_request;
using quelt::host::EngineCommand;
using quelt::host::start_engine_thread;
using quelt::host::testing::general_in_state;
using quelt::host::testing::LatestStateApp;
using Clock = std::chrono::steady_clock;

long burst_seconds() {
  const char* value = std::getenv("QUELT_FAULT_SECONDS");
  return value ? std::atol(value) : 20;
}

class BurstHistory : public quelt::host::testing::FaultStory {
 protected:
  // Runs a burst at `rate` into #general, dropping the socket every 2 s when `drops`, and
  // checks that the engine ends holding every message the server has.
  void run_burst(int rate, bool drops) {
    auto app = tracked(std::make_shared<LatestStateApp>(folder_.path()));
    auto engine = start_engine_thread(app, {.reconnect = 100ms});
    ASSERT_TRUE(engine_request(engine, connect()).has_value());
    for (int i = 0; i < 500 && !app->connected(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(app->connected());
    ASSERT_TRUE(engine_request(engine, EngineCommand::Sync{}).has_value());

    const long seconds = burst_seconds();
    const std::string burst = R"({"user_id":"u-bob","channel_id":"c-general","rate":)" + std::to_string(rate) +
                              R"(,"seconds":)" + std::to_string(seconds) + "}";
    ASSERT_EQ(server_->request("POST", "/__test/burst", burst)->status, 202);
    const Clock::time_point start = Clock::now();
    for (Clock::time_point at = start + 2s; drops && at < start + std::chrono::seconds(seconds); at += 2s) {
      std::this_thread::sleep_until(at);
      static_cast<void>(server_->request("POST", "/__test/users/u-alice/drop-sockets"));
    }
    while (server_->request("GET", "/__test/burst")->body.find(R"("running":true)") != std::string::npos) {
      std::this_thread::sleep_for(100ms);
    }

    const std::set<std::string> on_server = server_general();
    ASSERT_EQ(on_server.size(), static_cast<std::size_t>(seconds * rate) + 3);
    std::set<std::string> held;
    for (const Clock::time_point give_up = Clock::now() + std::chrono::seconds(seconds * 3 + 30);
         Clock::now() < give_up && held != on_server;) {
      std::this_thread::sleep_for(200ms);
      held = general_in_state(*engine_request(engine, EngineCommand::State{}));
    }
    EXPECT_EQ(held.size(), on_server.size());
    EXPECT_EQ(held, on_server);
  }
};

// The engine applies a thousand frames a second while the periodic sync runs beside them: what
// still waits in the socket is on its way, not missing.
TEST_F(BurstHistory, ALaggingEngineKeepsEveryMessageOfTheBurst) { run_burst(1000, false); }

// Each drop misses the few messages posted until the next connection stands; the periodic
// catch-up fetches those and keeps what the frames stored meanwhile.
TEST_F(BurstHistory, DropsEveryTwoSecondsLoseNoMessageOfTheBurst) { run_burst(100, true); }

}  // namespace
