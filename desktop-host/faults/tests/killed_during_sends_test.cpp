// The program killed with SIGKILL during a burst of sends, then started again on the same data
// folder: every send whose enqueue was answered ends on the server exactly once.

#include "fault_story.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace {

using quelt::host::engine_request;
using quelt::host::EngineCommand;
using quelt::host::EngineHandle;
using quelt::host::start_engine_thread;

class KilledDuringSends : public quelt::host::testing::FaultStory {};

TEST_F(KilledDuringSends, EveryAnsweredSendEndsOnTheServerOnceAfterTheRestart) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const std::string data_dir = folder_.path().string();
  const std::string url = server_->url();
  std::vector<char*> argv{const_cast<char*>(QUELT_BURST_SENDER),
                          const_cast<char*>(data_dir.c_str()),
                          const_cast<char*>(url.c_str()),
                          token_.data(),
                          const_cast<char*>("50"),
                          nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, QUELT_BURST_SENDER, &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);

  // Killed once a third of the burst is answered: the rest is queued, stored or on the wire.
  std::vector<std::string> answered;
  FILE* lines = fdopen(out[0], "r");
  char line[256];
  while (std::fgets(line, sizeof line, lines)) {
    answered.emplace_back(line, std::strcspn(line, "\n"));
    if (answered.size() == 17) kill(child, SIGKILL);
  }
  std::fclose(lines);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the burst ended before the kill";
  ASSERT_GE(answered.size(), 17u);
  ASSERT_LT(answered.size(), 50u);

  // The next start sends what the store still holds as unsent.
  EngineHandle engine = start_engine_thread(app_on(folder_.path()));
  ASSERT_TRUE(engine_request(engine, connect()).has_value());
  ASSERT_TRUE(engine_request(engine, EngineCommand::Flush{}).has_value());

  const std::map<std::string, int> copies = server_copies();
  for (const std::string& id : answered) EXPECT_EQ(copies.count(id) ? copies.at(id) : 0, 1) << id;
  for (const auto& [id, count] : copies) EXPECT_EQ(count, 1) << id;
  const std::string state = *engine_request(engine, EngineCommand::State{});
  EXPECT_EQ(state.find(R"("status":"sending")"), std::string::npos);
  EXPECT_EQ(state.find(R"("status":"failed")"), std::string::npos);
  // A send after the restart takes an id of its own.
  const auto after =
      engine_request(engine, EngineCommand::EnqueueMessage{"c-general", quelt::host::testing::text_draft("after"), {}});
  ASSERT_TRUE(after.has_value()) << after.error();
  EXPECT_EQ(server_copies()[*after], 1);
  EXPECT_EQ(server_copies().size(), copies.size() + 1);
}

}  // namespace
