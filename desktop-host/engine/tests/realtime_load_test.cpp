// Load: the fake server sends message frames at a fixed rate to a connected engine, which
// applies each one with a full rebuild of its state. Every message must reach the store, the
// process's memory must not pile up a backlog, and the last emitted state must hold what the
// server holds. Prints the frames per second the engine sustained. QUELT_LOAD_SECONDS and
// QUELT_LOAD_RATE shorten or change the run (default 60 s at 1,000 frames per second).

#include <quelt/host/engine_thread.hpp>
#include <quelt/json/json_value.hpp>
#include <quelt/testing/fake_server_process.hpp>

#include <quelt/testing/temporary_folder.hpp>

#include "latest_state_app.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

// Freed memory would sit in AddressSanitizer's quarantine and pass for growth.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=0"; }

namespace {

using namespace std::chrono_literals;
using quelt::core::JsonValue;
using quelt::core::testing::FakeServerProcess;
using quelt::host::engine_request;
using quelt::host::EngineCommand;
using Clock = std::chrono::steady_clock;

long setting(const char* name, long fallback) {
  const char* value = std::getenv(name);
  return value ? std::atol(value) : fallback;
}

// Resident memory of this process in MiB.
long resident_mib() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return resident * ::sysconf(_SC_PAGESIZE) / (1024 * 1024);
}

// The (id, seq, body) of every message of the channel in a snapshot text.
std::set<std::string> messages_of(const std::string& snapshot, const std::string& channel_id) {
  std::set<std::string> found;
  auto state = quelt::core::parse_json_value(snapshot);
  if (!state) return found;
  for (const JsonValue& m : *state->find("messages")->as_array()) {
    if (*m.find("channel_id")->as_string() != channel_id) continue;
    found.insert(*m.find("id")->as_string() + "|" + std::to_string(*m.find("seq")->as_unsigned()) + "|" +
                 *m.find("body")->as_string());
  }
  return found;
}

std::set<std::string> server_messages(const FakeServerProcess& server, const std::string& token) {
  std::set<std::string> found;
  for (std::uint64_t after = 0;;) {
    auto page = server.request(
        "GET", "/workspaces/w-acme/channels/c-general/messages?limit=1000&after_seq=" + std::to_string(after), {},
        token);
    auto list = quelt::core::parse_json_value(page->body);
    if (!list || !list->as_array() || list->as_array()->empty()) return found;
    for (const JsonValue& m : *list->as_array()) {
      after = *m.find("seq")->as_unsigned();
      found.insert(*m.find("id")->as_string() + "|" + std::to_string(after) + "|" + *m.find("body")->as_string());
    }
  }
}

TEST(RealtimeLoad, EveryFrameOfASustainedBurstIsApplied) {
  const long seconds = setting("QUELT_LOAD_SECONDS", 60);
  const long rate = setting("QUELT_LOAD_RATE", 1000);
  const long total = seconds * rate;
  auto server = FakeServerProcess::start();
  ASSERT_TRUE(server.has_value()) << server.error();
  const std::string token = *(*server)->sign_in("alice@example.test", "alice-password");
  quelt::core::testing::TemporaryFolder folder;
  auto app = std::make_shared<quelt::host::testing::LatestStateApp>(folder.path());
  {
    auto engine = quelt::host::start_engine_thread(app, {.periodic = 1h, .reconnect = 100ms});
    ASSERT_TRUE(engine_request(engine, EngineCommand::Connect{token,
                                                              "u-alice",
                                                              (*server)->url(),
                                                              R"([{"id":"c-general","workspace_id":"w-acme",)"
                                                              R"("name":"general","kind":"standard"}])",
                                                              {}})
                    .has_value());
    for (int i = 0; i < 500 && !app->connected(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(app->connected());

    // Several posters keep the rate; each message has its slot on the clock.
    const Clock::time_point start = Clock::now();
    std::atomic<long> next{0};
    std::atomic<long> refused{0};
    std::vector<std::thread> posters;
    for (int p = 0; p < 8; ++p) {
      posters.emplace_back([&] {
        for (long i = next++; i < total; i = next++) {
          std::this_thread::sleep_until(start + std::chrono::microseconds(i * 1000000 / rate));
          auto posted = (*server)->request(
              "POST", "/__test/messages",
              R"({"user_id":"u-bob","channel_id":"c-general","body":"load )" + std::to_string(i) + R"("})");
          if (!posted || posted->status != 201) ++refused;
        }
      });
    }
    std::vector<long> memory{resident_mib()};
    std::thread sampler([&] {
      while (next < total) {
        std::this_thread::sleep_for(1s);
        memory.push_back(resident_mib());
      }
    });
    for (std::thread& poster : posters) poster.join();
    sampler.join();
    const double sent_in = std::chrono::duration<double>(Clock::now() - start).count();
    ASSERT_EQ(refused.load(), 0);

    // Drained when the store holds every message.
    const std::size_t expected = static_cast<std::size_t>(total) + 3;  // and the seeded three
    std::string last;
    const Clock::time_point give_up = Clock::now() + std::chrono::seconds(seconds * 3 + 30);
    while (Clock::now() < give_up) {
      last = *engine_request(engine, EngineCommand::State{});
      if (messages_of(last, "c-general").size() >= expected) break;
      std::this_thread::sleep_for(100ms);
    }
    const double applied_in = std::chrono::duration<double>(Clock::now() - start).count();
    const std::set<std::string> held = messages_of(last, "c-general");
    std::printf("sent %ld frames in %.1f s (%.0f/s); applied all in %.1f s: %.0f frames/s sustained\n", total, sent_in,
                static_cast<double>(total) / sent_in, applied_in, static_cast<double>(held.size() - 3) / applied_in);
    std::printf("resident MiB per second:");
    for (long mib : memory) std::printf(" %ld", mib);
    std::printf("\n");
    EXPECT_EQ(held.size(), expected);
    EXPECT_EQ(held, server_messages(**server, token));
    // Memory grows with the data held, not with a backlog: the second half grows no faster.
    ASSERT_GE(memory.size(), 3u);
    const std::size_t half = memory.size() / 2;
    EXPECT_LE(memory.back() - memory[half], 2 * (memory[half] - memory.front()) + 64);
    // The last emitted state is the one the engine holds.
    EXPECT_EQ(messages_of(app->last_state(), "c-general"), held);
  }
  for (int i = 0; i < 500 && app.use_count() > 1; ++i) std::this_thread::sleep_for(10ms);
}

}  // namespace
