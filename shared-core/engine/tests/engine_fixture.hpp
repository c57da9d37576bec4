#pragma once

// An engine over the in-memory store and the scripted transport, on a manual scheduler, with
// helpers to seed the store and read what the engine published.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <quelt/engine/core_engine.hpp>
#include <quelt/engine/message_from_server.hpp>
#include <quelt/testing/in_memory_store.hpp>
#include <quelt/testing/manual_scheduler.hpp>
#include <quelt/testing/result_runner.hpp>
#include <quelt/testing/scripted_transport.hpp>

namespace quelt::core::testing {

class EngineTest : public ::testing::Test {
 public:
  EngineTest() { reset(); }

  // A new engine over a new, empty store and transport.
  void reset() {
    receiver_.reset();
    engine.reset();
    auto owned_store = std::make_unique<InMemoryStore>();
    auto owned_transport = std::make_unique<ScriptedTransport>(scheduler);
    store = owned_store.get();
    transport = owned_transport.get();
    engine = std::make_unique<CoreEngine>(std::move(owned_store), std::move(owned_transport), scheduler, "u1",
                                          "desktop-7-99");
    receiver_.emplace(engine->state_watch().subscribe(scheduler));
  }

  void add_channel(std::string id, std::string workspace_id = "w1") {
    run.ok(store->upsert_channel(Channel{id, std::move(workspace_id), "name of " + id, "public"}));
  }
  void add_message(const Message& message) { run.ok(store->upsert_message(message)); }
  // Each channel of `messages` once, in the order they first name it, holding them.
  void add_channels_holding(const std::vector<Message>& messages) {
    std::vector<std::string> added;
    for (const Message& m : messages) {
      if (std::find(added.begin(), added.end(), m.channel_id) != added.end()) continue;
      added.push_back(m.channel_id);
      add_channel(m.channel_id);
    }
    for (const Message& m : messages) add_message(m);
  }

  static Message message(std::string channel_id, std::string client_msg_id, std::int64_t seq) {
    Message m;
    m.channel_id = std::move(channel_id);
    m.author_id = "u2";
    m.client_msg_id = std::move(client_msg_id);
    m.seq = seq;
    m.body = "body of " + m.client_msg_id;
    if (seq != 0) {
      m.id = "srv-" + m.client_msg_id;
      m.status = MessageStatus::sent;
    }
    return m;
  }

  // The server's copy of a message, as pages and send replies carry it.
  static ServerMessage server_message(std::string channel_id, std::string client_msg_id, std::int64_t seq) {
    ServerMessage m;
    m.id = "srv-" + client_msg_id;
    m.channel_id = std::move(channel_id);
    m.author_id = "u2";
    m.client_msg_id = std::move(client_msg_id);
    m.seq = seq;
    m.body = "body of " + m.client_msg_id;
    m.created_at = Timestamp{2024, 1, 5, 10, 0, 0, 0};
    return m;
  }
  // Messages first..last of a channel as the server would page them.
  static std::vector<ServerMessage> server_page(const std::string& channel_id, std::int64_t first, std::int64_t last) {
    std::vector<ServerMessage> page;
    if (last < first) return page;
    for (std::int64_t seq = first;; ++seq) {  // stops before stepping past `last`, which may be the largest seq
      page.push_back(server_message(channel_id, "k" + std::to_string(seq), seq));
      if (seq == last) return page;
    }
  }

  std::vector<Message> stored(std::string_view channel_id) { return run.ok(store->load_messages(channel_id)); }
  const EngineSnapshot& snapshot() const { return engine->state_watch().borrow(); }
  // Whether a publication happened since the last call (or since the engine was made).
  bool published() {
    const bool changed = receiver_->has_changed();
    receiver_->borrow_and_update();
    return changed;
  }

  ManualScheduler scheduler;
  ResultRunner run{scheduler};
  InMemoryStore* store = nullptr;
  ScriptedTransport* transport = nullptr;
  std::unique_ptr<CoreEngine> engine;

 private:
  std::optional<WatchReceiver<EngineSnapshot>> receiver_;
};

inline std::vector<std::string> client_ids(const std::vector<Message>& messages) {
  std::vector<std::string> out;
  for (const Message& m : messages) out.push_back(m.client_msg_id);
  return out;
}

}  // namespace quelt::core::testing
