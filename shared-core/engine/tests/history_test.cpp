// A channel's local history across socket drops and a lagging engine: what realtime stored, or
// is still bringing, is not missing; only a real gap of more than 100 takes the window path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <quelt/async/local_task.hpp>

#include "engine_fixture.hpp"

namespace quelt::core::testing {
namespace {

using History = EngineTest;

// The frame of the server's message with that seq (the same message as server_page's).
RealtimeEvent message_frame(std::int64_t seq) {
  const std::string n = std::to_string(seq);
  Result<RealtimeEvent, JsonError> read = parse_realtime_event(
      R"({"type":"message","id":"srv-k)" + n + R"(","channel_id":"c1","author_id":"u2","client_msg_id":"k)" + n +
      R"(","seq":)" + n + R"(,"body":"body of k)" + n + R"(","created_at":"2024-01-05T10:00:00Z"})");
  EXPECT_TRUE(read) << read.error().text();
  return read ? std::move(*read) : RealtimeEvent{RealtimeEvent::Ack{}};
}

std::set<std::int64_t> seqs_of(const std::vector<Message>& messages) {
  std::set<std::int64_t> seqs;
  for (const Message& message : messages) seqs.insert(message.seq);
  return seqs;
}

// What happens on the socket, and to the outbox, before the catch-up sync.
struct Step {
  enum Kind { connect, drop, frames, sends } kind;
  std::int64_t first = 0;  // of the frames applied, or the seqs the sends' replies give
  std::int64_t last = 0;
};

TEST_F(History, ACatchUpFetchesOnlyWhatNoFrameStoredOrBrings) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::int64_t head;
    std::vector<std::pair<std::int64_t, std::int64_t>> fetches;  // after, limit
    std::size_t rows;
    std::int64_t last_seq;
    SyncReport report;
  };
  const Step connect{Step::connect};
  const Step drop{Step::drop};
  const auto frames = [](std::int64_t first, std::int64_t last) { return Step{Step::frames, first, last}; };
  const auto sends = [](std::int64_t first, std::int64_t last) { return Step{Step::sends, first, last}; };
  const Case cases[] = {
      {"frames stored during the hold are not missing", {connect, frames(1001, 1150)}, 1150, {}, 1150, 1150, {1, 0, 0}},
      {"a drop that missed 20: only those are fetched",
       {drop, connect, frames(1021, 1150)},
       1150,
       {{1000, 20}},
       1150,
       1150,
       {1, 0, 0}},
      {"each drop's gap alone",
       {connect, frames(1001, 1050), drop, connect, frames(1061, 1100), drop, connect, frames(1111, 1150)},
       1150,
       {{1050, 10}, {1100, 10}},
       1150,
       1150,
       {1, 0, 0}},
      // Not missing, so no window, but fetched at once all the same.
      {"frames still in the socket are on their way", {frames(1001, 1100)}, 1500, {{1100, 500}}, 1500, 1500, {1, 0, 0}},
      {"also after a reconnect", {connect, frames(1001, 1100)}, 1500, {{1100, 500}}, 1500, 1500, {1, 0, 0}},
      {"more than a page on its way", {frames(1001, 1100)}, 3000, {{1100, 500}}, 1600, 1600, {1, 0, 0}},
      {"a connection that ended brings nothing more",
       {frames(1001, 1040), drop},
       1080,
       {{1040, 500}},
       1080,
       1080,
       {1, 0, 0}},
      {"a frame that never came breaks the run",
       {connect, frames(1001, 1010), frames(1012, 1150)},
       1150,
       {{1010, 1}},
       1150,
       1150,
       {1, 0, 0}},
      {"the user's own sends, stored from their replies, are not missing",
       {drop, sends(1001, 1150)},
       1150,
       {},
       1150,
       1150,
       {1, 0, 0}},
      {"sends amid frames: only the seqs neither brought are fetched",
       {connect, frames(1001, 1020), sends(1021, 1140), drop, connect, frames(1146, 1150)},
       1150,
       {{1140, 5}},
       1150,
       1150,
       {1, 0, 0}},
      {"a real gap of 101 takes the window",
       {drop, connect, frames(1102, 1150)},
       1150,
       {{1100, 50}},
       50,
       1150,
       {0, 1, 0}},
      {"the window keeps what realtime stored past the head",
       {drop, connect, frames(1200, 1260)},
       1250,
       {{1200, 50}},
       60,
       1260,
       {0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    add_channel("c1", "w1");
    run.ok(store->upsert_messages(messages_from_server(server_page("c1", 1, 1000))));
    run.ok(store->set_last_seq("c1", 1000));
    for (const Step& step : c.steps) {
      if (step.kind == Step::connect) engine->hold_positions();
      if (step.kind == Step::drop) engine->realtime_ended();
      for (std::int64_t seq = step.first; step.kind == Step::frames && seq <= step.last; ++seq) {
        run.ok(engine->apply_event(message_frame(seq)));
      }
      if (step.kind == Step::sends) {
        for (std::int64_t seq = step.first; seq <= step.last; ++seq) {
          add_message(message("c1", "mine-" + std::to_string(seq), 0));
          transport->sends().push(server_message("c1", "mine-" + std::to_string(seq), seq));
        }
        run.ok(engine->flush());
      }
    }
    transport->heads().push(std::vector<ChannelHead>{{"c1", c.head, 0, 0}});
    for (const auto& [after, limit] : c.fetches) {
      transport->pages_after().push(server_page("c1", after + 1, std::min(after + limit, c.head)));
    }

    EXPECT_EQ(run.ok(engine->sync()), c.report);
    std::vector<std::pair<std::int64_t, std::int64_t>> fetched;
    for (const TransportCall& call : transport->calls_of(TransportCall::fetch_after)) {
      fetched.emplace_back(call.seq, call.limit);
    }
    EXPECT_EQ(fetched, c.fetches);
    EXPECT_EQ(store->calls(StoreOp::clear_channel), 0u);
    EXPECT_EQ(stored("c1").size(), c.rows);
    EXPECT_EQ(run.ok(store->last_seq("c1")), c.last_seq);
    // Caught up: the next frame raises the position again.
    run.ok(engine->apply_event(message_frame(c.last_seq + 1)));
    EXPECT_EQ(run.ok(store->last_seq("c1")), c.last_seq + 1);
  }
}

// A server change that no frame brings (the server seeded it, say) is fetched all the same,
// while the socket stays open.
TEST_F(History, ALaggingSocketDoesNotKeepTheSyncFromFetching) {
  add_channel("c1", "w1");
  run.ok(store->set_last_seq("c1", 10));
  run.ok(engine->apply_event(message_frame(11)));
  transport->heads().push(std::vector<ChannelHead>{{"c1", 40, 0, 0}});
  transport->pages_after().push(server_page("c1", 12, 40));
  EXPECT_EQ(run.ok(engine->sync()), (SyncReport{1, 0, 0}));
  EXPECT_EQ(stored("c1").size(), 30u);
  EXPECT_EQ(run.ok(store->last_seq("c1")), 40);
}

// The socket connects while a sync waits for the heads: those heads are older than the
// subscription, so the messages posted in between come in no frame. The hold stays for the
// next sync, which fetches them, instead of letting the new frames carry the position past.
TEST_F(History, AHoldThatBeganWhileTheHeadsWereAskedForWaitsForTheNextSync) {
  add_channel("c1", "w1");
  run.ok(store->upsert_messages(messages_from_server(server_page("c1", 1, 10))));
  run.ok(store->set_last_seq("c1", 10));
  LocalTaskSet tasks(scheduler);
  LocalTask<Result<SyncReport>> first = tasks.spawn(engine->sync());
  scheduler.run();
  ASSERT_EQ(transport->heads().waiting(), 1u);
  engine->hold_positions();
  transport->heads().push(std::vector<ChannelHead>{{"c1", 10, 0, 0}});
  scheduler.run();
  ASSERT_TRUE(first.done());
  ASSERT_TRUE(first.result());
  EXPECT_EQ(*first.result(), (SyncReport{0, 0, 1}));

  // 11 and 12 were posted before the subscription; the new connection brings 13 and 14.
  run.ok(engine->apply_event(message_frame(13)));
  run.ok(engine->apply_event(message_frame(14)));
  EXPECT_EQ(run.ok(store->last_seq("c1")), 10);

  transport->heads().push(std::vector<ChannelHead>{{"c1", 14, 0, 0}});
  transport->pages_after().push(server_page("c1", 11, 12));
  EXPECT_EQ(run.ok(engine->sync()), (SyncReport{1, 0, 0}));
  const std::vector<TransportCall> fetches = transport->calls_of(TransportCall::fetch_after);
  ASSERT_EQ(fetches.size(), 1u);
  EXPECT_EQ(fetches[0].seq, 10);
  EXPECT_EQ(fetches[0].limit, 2);
  EXPECT_EQ(seqs_of(stored("c1")).size(), 14u);
  EXPECT_EQ(run.ok(store->last_seq("c1")), 14);
}

// A frame that failed to store is missing like one sent while no socket stood.
TEST_F(History, AFrameThatFailedToStoreIsFetchedWithoutTheOthers) {
  add_channel("c1", "w1");
  run.ok(store->upsert_messages(messages_from_server(server_page("c1", 1, 1000))));
  run.ok(store->set_last_seq("c1", 1000));
  for (std::int64_t seq = 1001; seq <= 1200; ++seq) {
    if (seq == 1100) store->fail(StoreOp::upsert_message, "disk full");
    const std::optional<Result<void>> applied = run_task(scheduler, engine->apply_event(message_frame(seq)));
    ASSERT_TRUE(applied);
    EXPECT_EQ(applied->has_value(), seq != 1100);
    store->clear_failures();
  }
  transport->heads().push(std::vector<ChannelHead>{{"c1", 1200, 0, 0}});
  transport->pages_after().push(server_page("c1", 1100, 1100));
  EXPECT_EQ(run.ok(engine->sync()), (SyncReport{1, 0, 0}));
  ASSERT_EQ(transport->calls_of(TransportCall::fetch_after).size(), 1u);
  EXPECT_EQ(transport->calls_of(TransportCall::fetch_after)[0].seq, 1099);
  EXPECT_EQ(transport->calls_of(TransportCall::fetch_after)[0].limit, 1);
  EXPECT_EQ(stored("c1").size(), 1200u);
  EXPECT_EQ(run.ok(store->last_seq("c1")), 1200);
}

// The server of the property test: one channel whose messages are numbered 1, 2, 3...
class ModelServer final : public ServerTransport {
 public:
  std::int64_t head() const { return static_cast<std::int64_t>(count_); }
  void post() { ++count_; }

  Task<Result<std::vector<ChannelHead>>> sync_heads() override {
    co_return std::vector<ChannelHead>{{"c1", head(), 0, 0}};
  }
  Task<Result<std::vector<ServerMessage>>> fetch_after(std::string_view, std::string_view, std::int64_t after_seq,
                                                       std::int64_t limit) override {
    co_return EngineTest::server_page("c1", after_seq + 1, std::min(head(), after_seq + limit));
  }
  Task<Result<std::vector<ServerMessage>>> fetch_before(std::string_view, std::string_view, std::int64_t,
                                                        std::int64_t) override {
    co_return std::vector<ServerMessage>();
  }
  Task<Result<ServerMessage>> send_message(std::string_view, std::string_view, const NewMessageRequest&) override {
    co_return fail(CoreError::Transport, "not in this story");
  }
  Task<Result<void>> send_read_marker(std::string_view, std::string_view, std::int64_t) override {
    co_return Result<void>();
  }

 private:
  std::size_t count_ = 0;
};

// Random runs of posts, frames applied late or lost to a store failure, socket drops,
// reconnects and syncs. After every sync no message that was stored is gone, unless the sync
// took the window path on a real gap: more than 100 messages up to the head that the store
// lacked and that were not on their way through a connection that had delivered its first frame
// (before that, the engine cannot tell a busy socket from a quiet one). In the end, with the
// socket drained, the store holds every message from the last window (or the first message)
// to the head.
TEST(HistoryProperty, NoStoredMessageIsLostButToTheWindowOnARealGap) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const auto below = [&](unsigned n) { return static_cast<int>(random() % n); };
    ManualScheduler scheduler;
    ResultRunner run(scheduler);
    auto owned_store = std::make_unique<InMemoryStore>();
    auto owned_server = std::make_unique<ModelServer>();
    InMemoryStore& store = *owned_store;
    ModelServer& server = *owned_server;
    CoreEngine engine(std::move(owned_store), std::move(owned_server), scheduler, "u1", "desktop-1-1");
    run.ok(store.upsert_channel(Channel{"c1", "w1", "general", "public"}));
    for (int i = 0; i < 300; ++i) server.post();
    run.ok(store.upsert_messages(messages_from_server(EngineTest::server_page("c1", 1, 300))));
    run.ok(store.set_last_seq("c1", 300));

    bool connected = false;
    bool delivered = false;  // the connection has delivered a frame
    std::int64_t floor = 0;  // the last window's lower end
    std::deque<std::int64_t> socket;
    const auto apply_frames = [&](int count, bool lost) {
      for (; count > 0 && !socket.empty(); --count) {
        if (lost) store.fail(StoreOp::upsert_message, "disk full");
        static_cast<void>(run_task(scheduler, engine.store_event(message_frame(socket.front()))));
        store.clear_failures();
        socket.pop_front();
        // A frame that failed ends the engine's run: the ones behind it are not on their way
        // to it until it has stored another.
        delivered = !lost;
      }
    };
    const auto sync = [&] {
      const std::set<std::int64_t> before = seqs_of(run.ok(store.load_messages("c1")));
      const std::int64_t position = run.ok(store.last_seq("c1"));
      std::int64_t lacking = 0;
      for (std::int64_t seq = position + 1; seq <= server.head(); ++seq) {
        // The socket holds every message posted since its connection, from its front on.
        const bool on_its_way = delivered && !socket.empty() && seq >= socket.front();
        if (!before.contains(seq) && !on_its_way) ++lacking;
      }
      const SyncReport report = run.ok(engine.sync());
      const std::set<std::int64_t> after = seqs_of(run.ok(store.load_messages("c1")));
      if (report.snapshotted == 0) {
        EXPECT_TRUE(std::includes(after.begin(), after.end(), before.begin(), before.end()))
            << "stored messages deleted without a window";
      } else {
        EXPECT_GT(lacking, 100) << "the window cut a channel that lacked only " << lacking;
        floor = std::max<std::int64_t>(floor, server.head() - 50);
      }
    };

    for (int op = 0; op < 60 && !::testing::Test::HasFailure(); ++op) {
      switch (below(7)) {
        case 0:
          for (int n = 1 + below(60); n > 0; --n) {
            server.post();
            if (connected) socket.push_back(server.head());
          }
          break;
        case 1: apply_frames(1 + below(80), false); break;
        case 2: apply_frames(1, below(4) == 0); break;
        case 3:
          if (connected) {
            connected = false;
            socket.clear();
            engine.realtime_ended();
          }
          break;
        case 4:
          if (!connected) {
            connected = true;
            delivered = false;
            engine.hold_positions();
          }
          break;
        default: sync(); break;
      }
    }
    if (!connected) engine.hold_positions();
    connected = true;
    for (int round = 0; round < 2; ++round) {
      apply_frames(static_cast<int>(socket.size()), false);
      sync();
    }
    const std::set<std::int64_t> held = seqs_of(run.ok(store.load_messages("c1")));
    ASSERT_FALSE(held.empty());
    for (std::int64_t seq = floor + 1; seq <= server.head(); ++seq) {
      EXPECT_TRUE(held.contains(seq)) << "message " << seq << " missing";
      if (!held.contains(seq)) break;
    }
    EXPECT_EQ(*held.rbegin(), server.head());
    EXPECT_EQ(run.ok(store.last_seq("c1")), server.head());
    if (::testing::Test::HasFailure()) break;
  }
}

}  // namespace
}  // namespace quelt::core::testing
