// Half an hour of everything at once against the fake server: 20 % of REST requests answered
// with a random 5xx, Alice's sockets dropped every 30 s, a message of Bob's every second, a send
// every 2 s from the program (soak_sender), which is killed with SIGKILL and started again every
// 5 minutes. At the end every answered send is on the server exactly once, the store holds the
// server's #general without a gap or a double from the server's oldest row to the head, and the
// program's memory stays flat: the heap it holds in use at the end of each life is within 10 %
// of what the next life holds once it has started on the same data. A fresh start is the
// reference because the store grows by some 450 messages a life and the memory with it; a leak
// shows as the long life holding more than the fresh one. One short life more gives the last
// life its reference. The private pages are printed beside it: they move with what the
// allocator keeps of each state's transient copies, more than with what is held.
// QUELT_SOAK_SECONDS shortens it.

#include "fault_story.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;
using quelt::host::engine_request;
using quelt::host::EngineCommand;
using quelt::host::EngineHandle;
using quelt::host::start_engine_thread;
using Clock = std::chrono::steady_clock;

// What a process holds of its own in KiB: its anonymous pages (heap, stacks), not the mapped
// program and libraries, which stay the same. 0 when it cannot be read.
long private_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("RssAnon:", 0) == 0) return std::atol(line.c_str() + 8);
  }
  return 0;
}

// A figure of the sender over one life: (seconds since its start, KiB), every 10 s.
using Series = std::vector<std::pair<long, long>>;

// The least sample from `from` to `to` seconds into the life, 0 when there is none there. Of the
// heap in use, that is what the sender holds between the copies each new state makes for a moment.
long least_kib(const Series& series, long from, long to) {
  long least = 0;
  for (const auto& [age, kib] : series) {
    if (age >= from && age <= to && (least == 0 || kib < least)) least = kib;
  }
  return least;
}

// The server's rows ("id|seq|body") that the store lacks. The server's channel holds the whole
// session, so the count starts at its oldest row, not at the store's: a store that kept only the
// newest pages of its history has lost the rows below them.
std::size_t rows_not_stored(const std::set<std::string>& on_server, const std::set<std::string>& stored) {
  std::size_t missing = 0;
  for (const std::string& row : on_server) missing += stored.count(row) == 0 ? 1u : 0u;
  return missing;
}

TEST(SoakHistoryCheck, CountsEveryServerRowTheStoreLacks) {
  const auto rows = [](long from, long to) {
    std::set<std::string> out;
    for (long seq = from; seq <= to; ++seq) out.insert("m" + std::to_string(seq) + "|" + std::to_string(seq) + "|b");
    return out;
  };
  std::set<std::string> holed = rows(1, 450);
  holed.erase("m200|200|b");
  std::set<std::string> with_a_send = rows(1, 450);
  with_a_send.insert("m451|451|b");  // a row the server has not listed yet is no gap
  const struct {
    const char* story;
    std::set<std::string> stored;
    std::size_t missing;
  } cases[] = {
      {"the whole history", rows(1, 450), 0},
      {"only the newest pages (a window cut)", rows(401, 450), 400},
      {"a hole in the middle", holed, 1},
      {"nothing", {}, 450},
      {"more than the server listed", with_a_send, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(rows_not_stored(rows(1, 450), c.stored), c.missing) << c.story;
}

long seconds_since(Clock::time_point then) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - then).count());
}

// One life of the sender: a reader thread collects its answered ids and its heap figures until
// it dies.
class Sender {
 public:
  Sender(const std::string& data_dir, const std::string& url, std::string token, long first,
         std::vector<std::string>& answered, std::mutex& mutex)
      : born_(Clock::now()) {
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string first_text = std::to_string(first);
    std::vector<char*> argv{const_cast<char*>(QUELT_SOAK_SENDER),
                            const_cast<char*>(data_dir.c_str()),
                            const_cast<char*>(url.c_str()),
                            token.data(),
                            first_text.data(),
                            nullptr};
    EXPECT_EQ(posix_spawn(&pid_, QUELT_SOAK_SENDER, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    reader_ = std::thread([this, fd = out[0], &answered, &mutex] {
      FILE* lines = fdopen(fd, "r");
      char line[256];
      while (std::fgets(line, sizeof line, lines)) {
        if (std::strncmp(line, "heap ", 5) == 0) {
          heap_.emplace_back(seconds_since(born_), std::atol(line + 5));
          continue;
        }
        std::lock_guard lock(mutex);
        answered.emplace_back(line, std::strcspn(line, "\n"));
      }
      std::fclose(lines);
    });
  }
  pid_t pid() const { return pid_; }
  Clock::time_point born() const { return born_; }
  // What its heap held in use, every 10 s; complete once it is killed.
  Series heap() && { return std::move(heap_); }
  void kill_hard() {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    reader_.join();
  }

 private:
  pid_t pid_ = 0;
  Clock::time_point born_;
  Series heap_;  // the reader thread's until the kill
  std::thread reader_;
};

class Soak : public quelt::host::testing::FaultStory {
 protected:
  // Alice's access token; the sign-in itself may meet a random 5xx, so it is tried again.
  std::string signed_in() const {
    for (int attempt = 0; attempt < 20; ++attempt) {
      auto token = server_->sign_in("alice@example.test", "alice-password");
      if (token) return *token;
    }
    return "";
  }
};

TEST_F(Soak, HalfAnHourOfFaultsLosesAndDoublesNothing) {
  const char* seconds_text = std::getenv("QUELT_SOAK_SECONDS");
  const auto length = std::chrono::seconds(seconds_text ? std::atol(seconds_text) : 1800);
  const auto life = std::min<Clock::duration>(5min, length / 2);
  ASSERT_EQ(server_->request("PUT", "/__test/faults", R"({"share":0.2,"statuses":[500,502,503],"seed":7})")->status,
            204);

  std::vector<std::string> answered;
  std::mutex mutex;
  // A new life has caught up with what it missed and loaded #general after `settle`; its heap
  // is then measured over `window`, as is the end of the life before it.
  constexpr long settle = 30, window = 60;
  struct Life {
    Series heap, resident;
  };
  std::vector<Life> lives;
  long bob = 0;
  long sends = 0;
  const Clock::time_point start = Clock::now();
  for (bool reference = false; !reference;) {
    reference = Clock::now() - start >= length;  // the short life that only measures a fresh start
    const std::string token = signed_in();       // a fresh token for each life
    ASSERT_FALSE(token.empty());
    Sender sender(folder_.path().string(), server_->url(), token, sends, answered, mutex);
    const Clock::time_point born = sender.born();
    const Clock::time_point deadline =
        reference ? born + std::chrono::seconds(settle + window) : std::min(born + life, start + length);
    Series resident;
    Clock::time_point dropped = born;
    Clock::time_point sampled = born;
    while (Clock::now() < deadline) {
      std::this_thread::sleep_for(1s);
      auto posted = server_->request(
          "POST", "/__test/messages",
          R"({"user_id":"u-bob","channel_id":"c-general","body":"bob )" + std::to_string(bob++) + "\"}");
      EXPECT_TRUE(posted && posted->status == 201);
      if (Clock::now() - dropped >= 30s) {
        auto cut = server_->request("POST", "/__test/users/u-alice/drop-sockets");
        EXPECT_TRUE(cut && cut->status == 200);
        dropped = Clock::now();
      }
      if (Clock::now() - sampled >= 10s) {
        resident.emplace_back(seconds_since(born), private_kib(sender.pid()));
        sampled = Clock::now();
      }
    }
    sender.kill_hard();
    lives.push_back({std::move(sender).heap(), std::move(resident)});
    sends += 1000;  // the next life's bodies never meet this one's
  }

  // The faults stop; one more start sends what is still unsent and catches the store up.
  ASSERT_EQ(server_->request("DELETE", "/__test/faults")->status, 204);
  EngineHandle engine = start_engine_thread(app_on(folder_.path()));
  const std::string token = signed_in();
  ASSERT_TRUE(
      engine_request(engine,
                     EngineCommand::Connect{token, "u-alice", server_->url(), quelt::host::testing::general_only, {}})
          .has_value());
  ASSERT_TRUE(engine_request(engine, EngineCommand::Flush{}).has_value());
  ASSERT_TRUE(engine_request(engine, EngineCommand::Sync{}).has_value());

  token_ = token;  // the suite's token of the start has long expired
  const std::map<std::string, int> copies = server_copies();
  std::size_t missing = 0, doubled = 0;
  for (const std::string& id : answered) {
    const auto found = copies.find(id);
    if (found == copies.end()) ++missing;
    if (found != copies.end() && found->second > 1) ++doubled;
  }
  const std::set<std::string> stored =
      quelt::host::testing::general_in_state(*engine_request(engine, EngineCommand::State{}));
  const std::set<std::string> on_server = server_general();
  std::size_t not_on_server = 0;
  for (const std::string& row : stored) not_on_server += on_server.count(row) == 0 ? 1u : 0u;
  const std::size_t gaps = rows_not_stored(on_server, stored);
  std::printf("soak: %ld s, %zu lives, %zu answered sends, %ld messages of bob's, %zu on the server, %zu stored\n",
              seconds_since(start), lives.size() - 1, answered.size(), bob, on_server.size(), stored.size());
  const auto print = [](const char* what, std::size_t number, const Series& series) {
    std::printf("soak: life %zu, %s (s:MiB):", number, what);
    for (const auto& [age, kib] : series) std::printf(" %ld:%.1f", age, static_cast<double>(kib) / 1024);
    std::printf("\n");
  };
  for (std::size_t i = 0; i < lives.size(); ++i) {
    print("heap in use", i + 1, lives[i].heap);
    print("private pages", i + 1, lives[i].resident);
  }
  // Each life's heap over its last minute against the next life's once settled, on nearly the
  // same data.
  std::vector<std::pair<long, long>> ends;  // (the life's end, the next life's start), KiB
  for (std::size_t i = 0; i + 1 < lives.size(); ++i) {
    const long end = lives[i].heap.empty() ? 0 : lives[i].heap.back().first;
    ends.emplace_back(least_kib(lives[i].heap, end - window, end),
                      least_kib(lives[i + 1].heap, settle, settle + window));
  }
  std::printf("soak: heap at each life's end against the next life's start (MiB):");
  for (const auto& [old_life, fresh] : ends) {
    std::printf(" %.1f/%.1f", static_cast<double>(old_life) / 1024, static_cast<double>(fresh) / 1024);
  }
  std::printf("\n");
  EXPECT_EQ(missing, 0u);
  EXPECT_EQ(doubled, 0u);
  EXPECT_EQ(not_on_server, 0u);
  EXPECT_EQ(gaps, 0u) << "of the server's " << on_server.size() << " rows";
  ASSERT_GE(lives.size(), 2u);
  for (std::size_t i = 0; i < ends.size(); ++i) {
    const auto [old_life, fresh] = ends[i];
    EXPECT_GT(old_life, 0) << "life " << i + 1;
    EXPECT_GT(fresh, 0) << "life " << i + 2;
    EXPECT_LE(old_life * 10, fresh * 11) << "life " << i + 1 << " held " << old_life << " KiB at its end, the next "
                                         << fresh << " KiB once settled";
  }
}

}  // namespace
