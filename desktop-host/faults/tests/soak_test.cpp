// Half an hour of everything at once against the fake server: 20 % of REST requests answered
// with a random 5xx, Alice's sockets dropped every 30 s, a message of Bob's every second, a send
// every 2 s from the program (soak_sender), which is killed with SIGKILL and started again every
// 5 minutes. At the end every answered send is on the server exactly once, the store holds the
// server's #general without a gap or a double from its oldest row to the head, and the
// program's memory at each kill is within 10 % of the first. QUELT_SOAK_SECONDS shortens it.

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
#include <fstream>
#include <mutex>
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

// The resident set of a process in KiB, 0 when it cannot be read.
long resident_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

// One life of the sender: its answered ids are collected by a reader thread until it dies.
class Sender {
 public:
  Sender(const std::string& data_dir, const std::string& url, std::string token, long first,
         std::vector<std::string>& answered, std::mutex& mutex) {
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
    reader_ = std::thread([fd = out[0], &answered, &mutex] {
      FILE* lines = fdopen(fd, "r");
      char line[256];
      while (std::fgets(line, sizeof line, lines)) {
        std::lock_guard lock(mutex);
        answered.emplace_back(line, std::strcspn(line, "\n"));
      }
      std::fclose(lines);
    });
  }
  pid_t pid() const { return pid_; }
  void kill_hard() {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    reader_.join();
  }

 private:
  pid_t pid_ = 0;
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
  std::vector<long> memory;  // at each kill, KiB
  long bob = 0;
  long sends = 0;
  const Clock::time_point start = Clock::now();
  while (Clock::now() - start < length) {
    const std::string token = signed_in();  // a fresh token for each life
    ASSERT_FALSE(token.empty());
    Sender sender(folder_.path().string(), server_->url(), token, sends, answered, mutex);
    const Clock::time_point born = Clock::now();
    Clock::time_point dropped = born;
    while (Clock::now() - born < life && Clock::now() - start < length) {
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
    }
    memory.push_back(resident_kib(sender.pid()));
    sender.kill_hard();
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
  // From the oldest stored row's seq to the head, the store holds every server message.
  long oldest = -1;
  for (const std::string& row : stored) {
    const long seq = std::atol(row.substr(row.find('|') + 1).c_str());
    if (oldest < 0 || seq < oldest) oldest = seq;
  }
  std::size_t gaps = 0;
  for (const std::string& row : on_server) {
    const long seq = std::atol(row.substr(row.find('|') + 1).c_str());
    if (seq >= oldest && stored.count(row) == 0) ++gaps;
  }
  std::printf("soak: %ld s, %zu lives, %zu answered sends, %ld messages of bob's, %zu on the server, %zu stored\n",
              static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count()),
              memory.size(), answered.size(), bob, on_server.size(), stored.size());
  std::printf("soak: memory at each kill (KiB):");
  for (long kib : memory) std::printf(" %ld", kib);
  std::printf("\n");
  EXPECT_EQ(missing, 0u);
  EXPECT_EQ(doubled, 0u);
  EXPECT_EQ(not_on_server, 0u);
  EXPECT_EQ(gaps, 0u) << "from seq " << oldest;
  ASSERT_FALSE(memory.empty());
  for (std::size_t i = 1; i < memory.size(); ++i) {
    EXPECT_LE(memory[i], memory[0] * 11 / 10) << "life " << i;
  }
}

}  // namespace
