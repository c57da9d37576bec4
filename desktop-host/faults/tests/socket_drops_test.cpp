// The server drops every socket every 2 s during a minute of 1,000 message frames a second:
// the engine reconnects each time and ends holding what the server holds.
// QUELT_FAULT_SECONDS and QUELT_FAULT_RATE shorten or change the run.

#include "fault_story.hpp"
#include "latest_state_app.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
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

long setting(const char* name, long fallback) {
  const char* value = std::getenv(name);
  return value ? std::atol(value) : fallback;
}

// The seq of an "id|seq|body" key.
std::int64_t seq_of(const std::string& key) {
  const std::size_t from = key.find('|') + 1;
  return std::stoll(key.substr(from, key.find('|', from) - from));
}
bool by_seq(const std::string& a, const std::string& b) { return seq_of(a) < seq_of(b); }

class SocketDrops : public quelt::host::testing::FaultStory {};

TEST_F(SocketDrops, TheEngineReconnectsAfterEachDropAndEndsWithTheServersState) {
  const long seconds = setting("QUELT_FAULT_SECONDS", 60);
  const long rate = setting("QUELT_FAULT_RATE", 1000);
  auto app = tracked(std::make_shared<LatestStateApp>(folder_.path()));
  // The program's periodic sync fills what the drops missed; a quick reconnect keeps the run
  // connected between drops.
  auto engine = start_engine_thread(app, {.reconnect = 100ms});
  ASSERT_TRUE(engine_request(engine, connect()).has_value());
  for (int i = 0; i < 500 && !app->connected(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(app->connected());

  const std::string burst = R"({"user_id":"u-bob","channel_id":"c-general","rate":)" + std::to_string(rate) +
                            R"(,"seconds":)" + std::to_string(seconds) + "}";
  ASSERT_EQ(server_->request("POST", "/__test/burst", burst)->status, 202);
  // Whether the engine has come up `times` times in all, the last still up; the limit only
  // catches a hang.
  const auto connected_times = [&](int times) {
    for (const Clock::time_point give_up = Clock::now() + 60s; Clock::now() < give_up;) {
      if (app->connections() >= times && app->connected()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  };
  // A drop every 2 s, each once the engine is up again after the one before: the engine sees a
  // cut only behind the frames the socket had already received, and under load it applies
  // them for longer than 2 s.
  const Clock::time_point start = Clock::now();
  const long planned = (seconds - 1) / 2;
  int drops = 0;
  int missed = 0;  // drops that found no socket while the engine was up
  for (long i = 1; i <= planned; ++i) {
    std::this_thread::sleep_until(start + 2s * i);
    ASSERT_TRUE(connected_times(drops + 1)) << "no reconnect after drop " << drops;
    const std::string dropped = server_->request("POST", "/__test/users/u-alice/drop-sockets")->body;
    ++drops;
    if (dropped != R"({"dropped":1})") ++missed;
  }
  ASSERT_TRUE(connected_times(drops + 1)) << "no reconnect after the last drop";
  while (server_->request("GET", "/__test/burst")->body.find(R"("running":true)") != std::string::npos) {
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(missed, 0) << "of " << drops << " drops";

  // Caught up once the engine holds the server's newest message and, from its oldest one on,
  // every message the server has: a gap too wide to page leaves only the latest window.
  const std::set<std::string> on_server = server_general();
  ASSERT_EQ(on_server.size(), static_cast<std::size_t>(seconds * rate) + 3);
  const auto from_lowest = [&](const std::set<std::string>& held) {
    std::set<std::string> expected;
    std::int64_t lowest = INT64_MAX;
    for (const std::string& key : held) lowest = std::min(lowest, seq_of(key));
    for (const std::string& key : on_server) {
      if (seq_of(key) >= lowest) expected.insert(key);
    }
    return expected;
  };
  const std::int64_t newest = static_cast<std::int64_t>(on_server.size());
  std::set<std::string> held;
  for (const Clock::time_point give_up = Clock::now() + std::chrono::seconds(seconds * 2 + 30);
       Clock::now() < give_up;) {
    held = general_in_state(*engine_request(engine, EngineCommand::State{}));
    if (!held.empty() && held == from_lowest(held) &&
        seq_of(*std::max_element(held.begin(), held.end(), by_seq)) == newest)
      break;
    std::this_thread::sleep_for(200ms);
  }
  ASSERT_FALSE(held.empty());
  EXPECT_EQ(seq_of(*std::max_element(held.begin(), held.end(), by_seq)), newest);
  EXPECT_EQ(held, from_lowest(held));
  EXPECT_EQ(general_in_state(app->last_state()), held);
  EXPECT_GE(app->connections(), drops + 1);
  EXPECT_TRUE(app->connected());
}

}  // namespace
