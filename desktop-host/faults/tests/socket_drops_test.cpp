// The server drops every socket every 2 s during a minute of 1,000 message frames a second:
// the engine reconnects each time, about as fast as after a drop with no burst, and ends
// holding what the server holds.
// QUELT_FAULT_SECONDS and QUELT_FAULT_RATE shorten or change the run.

#include "fault_story.hpp"
#include "latest_state_app.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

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
  // Whether the engine has come up `times` times in all, the last still up; the limit only
  // catches a hang.
  const auto connected_times = [&](int times) { return app->wait_connected(times, 60s); };
  // The program's periodic sync fills what the drops missed; a quick reconnect keeps the run
  // connected between drops.
  constexpr std::chrono::milliseconds reconnect = 100ms;
  auto engine = start_engine_thread(app, {.reconnect = reconnect});
  const Clock::time_point asked = Clock::now();
  ASSERT_TRUE(engine_request(engine, connect()).has_value());
  ASSERT_TRUE(connected_times(1)) << "no first connect";
  const Clock::duration first_connect = app->ups().front() - asked;

  int drops = 0;
  int missed = 0;  // drops that found no socket while the engine was up
  // Per drop: when the test asked the server to cut, when the server answered, and whether it
  // came before, in or after the burst.
  enum class When { before, in_burst, after };
  struct Drop {
    Clock::time_point asked;
    Clock::time_point answered;
    When when;
  };
  std::vector<Drop> dropped;
  const auto drop = [&](When when) {
    const Clock::time_point cut_asked = Clock::now();
    const std::string answer = server_->request("POST", "/__test/users/u-alice/drop-sockets")->body;
    dropped.push_back({cut_asked, Clock::now(), when});
    ++drops;
    if (answer != R"({"dropped":1})") ++missed;
  };
  // Drops with no burst sending, each once the engine is up again: before the burst they are
  // the reference, in this run and on this machine; right after it they show what the burst left.
  constexpr int reference_drops = 2;
  const auto drops_with_no_burst = [&](When when) {
    for (int i = 0; i < reference_drops; ++i) {
      drop(when);
      ASSERT_TRUE(connected_times(drops + 1)) << "no reconnect after drop " << drops;
    }
  };
  drops_with_no_burst(When::before);
  if (HasFatalFailure()) return;

  const std::string burst = R"({"user_id":"u-bob","channel_id":"c-general","rate":)" + std::to_string(rate) +
                            R"(,"seconds":)" + std::to_string(seconds) + "}";
  ASSERT_EQ(server_->request("POST", "/__test/burst", burst)->status, 202);
  // A drop every 2 s, each once the engine is up again after the one before: the engine sees a
  // cut only behind the frames the socket had already received, and under load it applies
  // them for longer than 2 s.
  const Clock::time_point start = Clock::now();
  const long planned = (seconds - 1) / 2;
  for (long i = 1; i <= planned; ++i) {
    std::this_thread::sleep_until(start + 2s * i);
    ASSERT_TRUE(connected_times(drops + 1)) << "no reconnect after drop " << drops;
    drop(When::in_burst);
  }
  ASSERT_TRUE(connected_times(drops + 1)) << "no reconnect after the last drop";
  // The server tells nothing of the burst's end but when asked; the limit only catches a hang.
  for (const Clock::time_point give_up = Clock::now() + std::chrono::seconds(seconds * 2 + 30);;) {
    if (server_->request("GET", "/__test/burst")->body.find(R"("running":true)") == std::string::npos) break;
    ASSERT_LT(Clock::now(), give_up) << "the burst did not end";
    std::this_thread::sleep_for(100ms);
  }
  drops_with_no_burst(When::after);
  if (HasFatalFailure()) return;
  EXPECT_EQ(missed, 0) << "of " << drops << " drops";

  // Each drop closed one connection and the next attempt opened the next: no flapping, no
  // failed attempt.
  const std::vector<Clock::time_point> ups = app->ups();
  const std::vector<Clock::time_point> downs = app->downs();
  EXPECT_EQ(ups.size(), static_cast<std::size_t>(drops + 1));
  ASSERT_EQ(downs.size(), static_cast<std::size_t>(drops));
  // How fast the engine comes up again, against the drops before the burst. From the cut it
  // sees to the next connect the engine waits the reconnect pause, then opens a socket: the
  // pause is known, so only the opening is compared with a reference. Two references: the
  // opening itself after a drop, and the server's answer to the test's drop request (a
  // connection to the server and its answer, as an opening is, with no pause in it), which
  // checks that the pause is the one configured. Only drops before the burst make them, so
  // that a slowdown the burst leaves behind cannot loosen the bound; the drops after the burst
  // are held to it too, which catches an engine slow ever after. The multiple is generous, and
  // the floor stands for a loaded machine's late wake-ups; a pause longer than configured, one
  // that grows from drop to drop, or an opening slowed by the burst exceeds them.
  constexpr int multiple = 10;
  constexpr Clock::duration floor = 50ms;
  const auto ms = [](Clock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };
  const auto coming_up = [&](std::size_t i) { return ups[i + 1] - downs[i]; };
  const auto took = [&](std::size_t i) { return ups[i + 1] - dropped[i].asked; };
  Clock::duration reference{};  // the slowest drop before the burst, from the drop request on
  Clock::duration opening{};    // the slowest opening before the burst, past the pause
  Clock::duration answer{};     // the slowest answer to a drop request before the burst
  for (std::size_t i = 0; i < dropped.size(); ++i) {
    if (dropped[i].when != When::before) continue;
    reference = std::max(reference, took(i));
    opening = std::max(opening, coming_up(i) - reconnect);
    answer = std::max(answer, dropped[i].answered - dropped[i].asked);
  }
  std::string figures;
  std::string after;
  for (std::size_t i = 0; i < dropped.size(); ++i) {
    const char* when = dropped[i].when == When::before     ? "before the burst"
                       : dropped[i].when == When::in_burst ? "in the burst"
                                                           : "after the burst";
    SCOPED_TRACE("drop " + std::to_string(i + 1) + ", " + when);
    EXPECT_GE(coming_up(i), reconnect) << "up " << ms(coming_up(i)) << " ms after the cut";
    EXPECT_LE(coming_up(i), reconnect + multiple * std::max(answer, floor))
        << "up " << ms(coming_up(i)) << " ms after the cut, pause " << ms(reconnect) << " ms, answer to a drop request "
        << ms(answer) << " ms";
    // From the drop request on, only with nothing else to apply: the drops after the burst come
    // while its last frames may still be applied ahead of the cut, as in the burst.
    if (dropped[i].when == When::before) {
      EXPECT_LE(took(i), reconnect + multiple * first_connect)
          << ms(took(i)) << " ms from the drop request, first connect " << ms(first_connect) << " ms";
    }
    if (dropped[i].when == When::before) continue;
    EXPECT_LE(coming_up(i) - reconnect, multiple * std::max(opening, floor))
        << "opened " << ms(coming_up(i) - reconnect) << " ms past the pause, reference " << ms(opening) << " ms";
    if (dropped[i].when == When::after) {
      after += std::to_string(ms(coming_up(i))) + " ";
      continue;
    }
    const Clock::duration applying = downs[i] - dropped[i].asked;
    figures += std::to_string(ms(applying)) + "+" + std::to_string(ms(coming_up(i))) + " ";
  }
  // Per drop in the burst: ms applying the frames received before the cut + ms from the cut to
  // the next connect.
  std::printf(
      "first connect %lld ms, reference drop %lld ms, opening %lld ms, answer %lld ms (floor %lld ms), "
      "burst drops (applying+coming up) %s, after the burst (coming up) %s\n",
      static_cast<long long>(ms(first_connect)), static_cast<long long>(ms(reference)),
      static_cast<long long>(ms(opening)), static_cast<long long>(ms(answer)), static_cast<long long>(ms(floor)),
      figures.c_str(), after.c_str());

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
