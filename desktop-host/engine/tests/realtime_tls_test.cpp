// The realtime session over wss against the fake server in TLS mode. The trust roots are read
// once per process, so this program names the server's CA in QUELT_EXTRA_CA_FILE before any
// test runs; a second server with a CA of its own stands for one we do not trust.

#include <quelt/host/engine_thread.hpp>
#include <quelt/testing/fake_server_process.hpp>

#include "recording_app.hpp"
#include <quelt/testing/temporary_folder.hpp>

#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using quelt::core::testing::FakeServerProcess;
using quelt::host::EngineCommand;
using quelt::host::EngineHandle;
using quelt::host::engine_request;
using quelt::host::testing::EmittedEvent;
using quelt::host::testing::RecordingApp;

// Null until the environment's SetUp has passed each of its checks; owned from then on and deleted
// in TearDown.
FakeServerProcess* trusted = nullptr;

class TrustedServer : public ::testing::Environment {
 public:
  void SetUp() override {
    auto started = FakeServerProcess::start({"--tls"});
    ASSERT_TRUE(started.has_value()) << started.error();
    ASSERT_FALSE((*started)->ca_file().empty());
    ::setenv("QUELT_EXTRA_CA_FILE", (*started)->ca_file().c_str(), 1);
    // Ownership leaves the smart pointer only here, so an assertion that fails earlier still
    // destroys the server, and TearDown then deletes a null pointer, which does nothing.
    trusted = started->release();
  }
  void TearDown() override { delete trusted; }
};
// GoogleTest owns the environment and deletes it. Registering from a namespace-scope initializer
// puts it in place before main, so its SetUp precedes the first test and the first engine thread.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new TrustedServer);

std::size_t count_of(const std::vector<EmittedEvent>& events, std::string_view name, std::string_view payload) {
  std::size_t count = 0;
  for (const EmittedEvent& event : events) count += event.name == name && event.payload == payload;
  return count;
}

class RealtimeTls : public ::testing::Test {
 protected:
  EngineHandle connect(const FakeServerProcess& server) {
    engine_.emplace(quelt::host::start_engine_thread(app, {.periodic = 1h, .reconnect = 100ms}));
    const std::string token = *server.sign_in("alice@example.test", "alice-password");
    const auto connected = engine_request(
        *engine_, EngineCommand::Connect{token, "u-alice", server.url(),
                                         R"([{"id":"c-general","workspace_id":"w-acme","name":"g","kind":"standard"}])",
                                         {}});
    EXPECT_TRUE(connected.has_value()) << connected.error();
    return *engine_;
  }
  void TearDown() override {
    // The test's own copy of the handle went when its body returned, so this drops the last one.
    // The wait, at most 500 x 10 ms = 5 s, lets the engine release the application before the
    // temporary folder is destroyed.
    engine_.reset();
    for (int i = 0; i < 500 && app.use_count() > 1; ++i) std::this_thread::sleep_for(10ms);
  }

  std::optional<EngineHandle> engine_;
  // Must stay declared before app, whose initializer takes its path.
  quelt::core::testing::TemporaryFolder folder;
  std::shared_ptr<RecordingApp> app = std::make_shared<RecordingApp>(folder.path());
};

TEST_F(RealtimeTls, FramesArriveOverWss) {
  ASSERT_NE(trusted, nullptr);
  ASSERT_TRUE(trusted->url().starts_with("https://"));
  EngineHandle engine = connect(*trusted);
  ASSERT_TRUE(app->wait_for([](const auto& events) { return count_of(events, "engine://connected", "true") == 1; }));
  ASSERT_EQ(trusted->request("POST", "/__test/messages",
                             R"({"user_id":"u-bob","channel_id":"c-general","body":"over tls"})")
                ->status,
            201);
  ASSERT_TRUE(app->wait_for([](const auto& events) {
    return !events.empty() && events.back().name == "engine://state" &&
           events.back().payload.find(R"("body":"over tls")") != std::string::npos;
  }));
  EXPECT_EQ(count_of(app->events(), "engine://connected", "false"), 0u);
}

TEST_F(RealtimeTls, AServerOutsideTheTrustRootsIsNeverConnected) {
  auto stranger = FakeServerProcess::start({"--tls"});
  ASSERT_TRUE(stranger.has_value()) << stranger.error();
  EngineHandle engine = connect(**stranger);
  // Three failures, 100 ms apart by the reconnect setting, show that retrying does not get round
  // the refused certificate either.
  ASSERT_TRUE(app->wait_for([](const auto& events) { return count_of(events, "engine://connected", "false") >= 3; }));
  EXPECT_EQ(count_of(app->events(), "engine://connected", "true"), 0u);
}

}  // namespace
