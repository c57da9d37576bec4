// A minute of the server answering 500 or 503 to a fifth of the REST calls while messages go
// both ways: nothing crashes, every answered send ends on the server once, the failures say
// what happened, and once the errors stop the engine holds what the server holds.
// QUELT_FAULT_SECONDS shortens the run.

#include "fault_story.hpp"
#include "latest_state_app.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using quelt::host::Answer;
using quelt::host::engine_request;
using quelt::host::EngineCommand;
using quelt::host::start_engine_thread;
using quelt::host::testing::general_in_state;
using quelt::host::testing::LatestStateApp;
using quelt::host::testing::text_draft;
using Clock = std::chrono::steady_clock;

class ServerErrors : public quelt::host::testing::FaultStory {};

TEST_F(ServerErrors, NoAnsweredSendIsLostAndEveryFailureNamesTheStatus) {
  const char* configured = std::getenv("QUELT_FAULT_SECONDS");
  const auto run_for = std::chrono::seconds(configured ? std::atol(configured) : 60);
  auto app = tracked(std::make_shared<LatestStateApp>(folder_.path()));
  auto engine = start_engine_thread(app, {.periodic = 500ms, .reconnect = 100ms});
  ASSERT_TRUE(engine_request(engine, connect()).has_value());
  ASSERT_EQ(server_->request("PUT", "/__test/faults", R"({"share":0.2,"statuses":[500,503],"seed":33})")->status, 204);

  std::vector<std::string> answered;
  std::set<std::string> errors;
  int syncs = 0;
  for (const Clock::time_point end = Clock::now() + run_for; Clock::now() < end;) {
    const Answer<std::string> sent = engine_request(
        engine,
        EngineCommand::EnqueueMessage{"c-general", text_draft("steady " + std::to_string(answered.size())), {}});
    ASSERT_TRUE(sent.has_value()) << sent.error();  // a refused post shows in the message's status
    answered.push_back(*sent);
    ASSERT_EQ(server_
                  ->request("POST", "/__test/messages",
                            R"({"user_id":"u-bob","channel_id":"c-general","body":"reply )" +
                                std::to_string(answered.size()) + R"("})")
                  ->status,
              201);
    const Answer<void> synced = engine_request(engine, EngineCommand::Sync{});
    ++syncs;
    if (!synced) errors.insert(synced.error());
    std::this_thread::sleep_for(50ms);
  }
  const std::string injected = server_->request("GET", "/__test/faults")->body;
  ASSERT_EQ(server_->request("DELETE", "/__test/faults")->status, 204);

  // Each failure is the status of one call, named with the call.
  const std::regex clear_error(R"(transport error: .*\b50[03]\b.*)");
  EXPECT_FALSE(errors.empty()) << syncs << " syncs, faults " << injected;
  for (const std::string& error : errors) EXPECT_TRUE(std::regex_match(error, clear_error)) << error;

  // The periodic flush resends what the errors refused; a last sync fetches what they hid.
  ASSERT_TRUE(engine_request(engine, EngineCommand::Flush{}).has_value());
  ASSERT_TRUE(engine_request(engine, EngineCommand::Sync{}).has_value());
  const std::map<std::string, int> copies = server_copies();
  for (const std::string& id : answered) EXPECT_EQ(copies.count(id) ? copies.at(id) : 0, 1) << id;
  const std::string state = *engine_request(engine, EngineCommand::State{});
  EXPECT_EQ(state.find(R"("status":"failed")"), std::string::npos);
  EXPECT_EQ(general_in_state(state), server_general());
}

}  // namespace
