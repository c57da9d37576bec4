#pragma once

// FaultStory: an engine thread on a data folder against the suite's fake server, signed in as
// Alice and following #general, with what a fault test asks of the server afterwards.

#include <quelt/host/engine_thread.hpp>
#include <quelt/json/json_value.hpp>
#include <quelt/testing/temporary_folder.hpp>

#include "fake_server_suite.hpp"
#include "general_channel.hpp"
#include "recording_app.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace quelt::host::testing {

// A message as "id|seq|body", to compare the engine's and the server's copies.
inline std::string message_key(const core::JsonValue& message) {
  return *message.find("id")->as_string() + "|" + std::to_string(*message.find("seq")->as_unsigned()) + "|" +
         *message.find("body")->as_string();
}

// The #general messages of a state snapshot that the server has numbered.
inline std::set<std::string> general_in_state(const std::string& snapshot) {
  std::set<std::string> found;
  auto state = core::parse_json_value(snapshot);
  if (!state || !state->find("messages") || !state->find("messages")->as_array()) return found;
  for (const core::JsonValue& message : *state->find("messages")->as_array()) {
    const core::JsonValue* seq = message.find("seq");
    if (*message.find("channel_id")->as_string() == "c-general" && seq && seq->as_unsigned() &&
        *seq->as_unsigned() > 0) {
      found.insert(message_key(message));
    }
  }
  return found;
}

class FaultStory : public FakeServerSuite {
 protected:
  EngineCommand::Connect connect() const {
    return EngineCommand::Connect{token_, "u-alice", server_->url(), general_only, {}};
  }
  std::shared_ptr<RecordingApp> app_on(const std::filesystem::path& data_dir) {
    return tracked(std::make_shared<RecordingApp>(data_dir));
  }
  // An engine thread lets go of its application last: the test waits for that at its end, so
  // that nothing of the thread is still running when the test program ends.
  template <typename App>
  std::shared_ptr<App> tracked(std::shared_ptr<App> app) {
    apps_.push_back(app);
    return app;
  }
  void TearDown() override {
    for (const std::weak_ptr<AppHandle>& app : apps_) {
      for (int i = 0; i < 1000 && !app.expired(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      EXPECT_TRUE(app.expired()) << "an engine thread did not end";
    }
  }

  // The server answers the next send to #general with 503, so the message waits as failed.
  void refuse_next_send() const {
    ASSERT_EQ(server_
                  ->request("POST", "/__test/force",
                            R"({"method":"POST","path":"/workspaces/w-acme/channels/c-general/messages",)"
                            R"("status":503})")
                  ->status,
              204);
  }

  // Every #general message on the server, oldest first, page by page.
  void each_server_message(const std::function<void(const core::JsonValue&)>& visit) const {
    for (std::uint64_t after = 0;;) {
      auto reply = server_->request(
          "GET", "/workspaces/w-acme/channels/c-general/messages?limit=1000&after_seq=" + std::to_string(after), {},
          token_);
      ASSERT_TRUE(reply.has_value() && reply->status == 200);
      auto page = core::parse_json_value(reply->body);
      ASSERT_TRUE(page.has_value() && page->as_array());
      if (page->as_array()->empty()) return;
      for (const core::JsonValue& message : *page->as_array()) {
        after = *message.find("seq")->as_unsigned();
        visit(message);
      }
    }
  }
  // How many times each client_msg_id is among #general's messages on the server.
  std::map<std::string, int> server_copies() const {
    std::map<std::string, int> copies;
    each_server_message([&](const core::JsonValue& message) { ++copies[*message.find("client_msg_id")->as_string()]; });
    return copies;
  }
  std::set<std::string> server_general() const {
    std::set<std::string> found;
    each_server_message([&](const core::JsonValue& message) { found.insert(message_key(message)); });
    return found;
  }

  core::testing::TemporaryFolder folder_;

 private:
  std::vector<std::weak_ptr<AppHandle>> apps_;
};

}  // namespace quelt::host::testing
