/*
 * Checks what a full hydration publishes from the store: the flat message list in channel and seq
 * order, the unread counts, and nothing when a read fails. The tests fill the store through the
 * fixture, run the engine's task and look at the snapshot or at a watch receiver. One test
 * compares buffer addresses to see when the published list's memory is reused. The last needs no
 * engine and holds the ordering function against a standard stable sort.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <quelt/engine/message_order.hpp>
#include "engine_fixture.hpp"

namespace quelt::core::testing {
namespace {

using Hydrate = EngineTest;

struct StoredMessage {
  const char* channel;
  const char* client_msg_id;
  std::int64_t seq;
};

// One store content and the snapshot expected from it. A channel with nothing unread must be
// missing from `unread`, since the maps are compared whole and an entry of 0 would differ.
struct HydrateCase {
  const char* name;
  std::vector<const char*> channels;  // stored in this order
  std::map<std::string, std::int64_t> last_read;
  std::vector<StoredMessage> messages;  // stored in this order
  std::vector<std::string> order;       // of the snapshot's flat list
  std::map<std::string, std::int64_t> unread;
};

// Unread are the messages with a seq above the read position, which counts as 0 when unset or
// negative. With -5 stored, seqs 1 and 2 give 2 unread. A message with seq 0 is sorted last and
// not counted.
TEST_F(Hydrate, OrdersMessagesAndCountsUnread) {
  const HydrateCase cases[] = {
      {"empty store", {}, {}, {}, {}, {}},
      {"everything read leaves no entry", {"c1"}, {{"c1", 3}}, {{"c1", "a", 1}, {"c1", "b", 3}}, {"a", "b"}, {}},
      {"negative read position counts from 0",
       {"c1"},
       {{"c1", -5}},
       {{"c1", "a", 1}, {"c1", "b", 2}},
       {"a", "b"},
       {{"c1", 2}}},
      {"unacknowledged last, in stored order, never unread",
       {"c1"},
       {},
       {{"c1", "p1", 0}, {"c1", "s7", 7}, {"c1", "p2", 0}, {"c1", "s2", 2}},
       {"s2", "s7", "p1", "p2"},
       {{"c1", 2}}},
      {"negative and huge seqs keep numeric order",
       {"c1"},
       {{"c1", 1}},
       {{"c1", "max", INT64_MAX}, {"c1", "neg", -3}, {"c1", "pending", 0}, {"c1", "one", 1}},
       {"neg", "one", "max", "pending"},
       {{"c1", 1}}},
      {"channels in list order, each channel whole",
       {"b", "a"},
       {{"a", 1}},
       {{"b", "b2", 2}, {"a", "a2", 2}, {"b", "b1", 1}, {"a", "a1", 1}},
       {"a1", "a2", "b1", "b2"},
       {{"a", 1}, {"b", 2}}},
      {"messages of channels not stored are left out",
       {"c1"},
       {},
       {{"c9", "x", 1}, {"c1", "a", 1}},
       {"a"},
       {{"c1", 1}}},
  };
  for (const HydrateCase& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    for (const char* id : c.channels) add_channel(id);
    for (const auto& [channel, position] : c.last_read) run.ok(store->set_last_read(channel, position));
    for (const StoredMessage& m : c.messages) add_message(message(m.channel, m.client_msg_id, m.seq));
    run.ok(engine->hydrate());
    EXPECT_EQ(client_ids(snapshot().messages), c.order);
    EXPECT_EQ(snapshot().unread, c.unread);
    EXPECT_EQ(snapshot().channels.size(), c.channels.size());
    EXPECT_TRUE(snapshot().online_users.empty());
    EXPECT_TRUE(snapshot().mentions.empty());
  }
}

TEST_F(Hydrate, EveryHydrationPublishesEvenWithoutChange) {
  WatchReceiver<EngineSnapshot> receiver = engine->state_watch().subscribe(scheduler);
  run.ok(engine->hydrate());
  EXPECT_TRUE(receiver.has_changed()) << "an empty store's snapshot is published too";
  // Marks the value as seen, so the next `has_changed` can only come from the second hydration.
  const EngineSnapshot first = receiver.borrow_and_update();
  run.ok(engine->hydrate());
  EXPECT_TRUE(receiver.has_changed());
  EXPECT_EQ(receiver.borrow_and_update(), first);
}

// A step that changes one channel puts that channel's messages in place in the published list;
// a new channel list builds a new one, in the list that the rebuild before it replaced.
TEST_F(Hydrate, ReusesTheListsMemory) {
  add_channel("c1");
  add_channel("c2");
  for (int seq = 1; seq <= 100; ++seq) add_message(message("c1", "m" + std::to_string(seq), seq));
  run.ok(engine->hydrate());
  // Kept only to compare addresses; it is not read through after the list may have moved.
  const Message* first = snapshot().messages.data();
  transport->read_markers().push(Result<void>());
  run.ok(engine->mark_read("c1", 50));
  Draft draft;
  draft.body = "hi";
  run.ok(engine->enqueue_message("c2", draft));
  run.ok(engine->hydrate());
  EXPECT_EQ(snapshot().messages.data(), first);
  run.ok(engine->hydrate_channels({Channel{"c0", "w1", "zero", "public"}}));
  EXPECT_NE(snapshot().messages.data(), first);
  run.ok(engine->hydrate_channels({Channel{"c3", "w1", "three", "public"}}));
  // The second rebuild lands in the first buffer again, so the two lists take turns.
  EXPECT_EQ(snapshot().messages.data(), first);
  // The 100 messages of "c1" and the one draft in "c2". Index 99 is thus the last of "c1", and the
  // draft follows it.
  ASSERT_EQ(snapshot().messages.size(), 101u);
  EXPECT_EQ(snapshot().messages[99].client_msg_id, "m100");
  EXPECT_EQ(snapshot().messages.back().channel_id, "c2");
  EXPECT_EQ(snapshot().unread, (std::map<std::string, std::int64_t>{{"c1", 50}}));
}

TEST_F(Hydrate, AFailedReadPublishesNothing) {
  add_channel("a");
  add_channel("b");
  add_message(message("b", "b1", 1));
  run.ok(engine->hydrate());
  const EngineSnapshot before = snapshot();
  // Stored after the snapshot was taken, so a hydration that published in spite of the failure
  // would differ from `before`. Channel "a" comes ahead of "b", whose reads fail, so a
  // half-finished result would show as well.
  add_message(message("a", "a1", 1));
  struct Case {
    StoreOp op;
    const char* channel;
  };
  for (const Case& c :
       {Case{StoreOp::list_channels, nullptr}, Case{StoreOp::load_messages, "b"}, Case{StoreOp::last_read, "b"}}) {
    // A new receiver for each case, so that `has_changed` speaks of this hydration alone.
    WatchReceiver<EngineSnapshot> receiver = engine->state_watch().subscribe(scheduler);
    // Drops the failure of the case before, which would otherwise still be armed and might be the
    // one that is hit.
    store->clear_failures();
    store->fail(c.op, "disk I/O error",
                c.channel ? std::optional<std::string>(c.channel) : std::optional<std::string>());
    std::optional<CoreError> error = run.error(engine->hydrate());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text(), "storage error: disk I/O error");
    EXPECT_FALSE(receiver.has_changed());
    EXPECT_EQ(snapshot(), before);
  }
}

TEST(MessageOrder, SortsLargeChannelsStably) {
  // Enough messages that the sorted path runs, with runs of equal keys.
  std::vector<Message> stored;
  for (int i = 0; i < 300; ++i) {
    Message m;
    m.client_msg_id = std::to_string(i);
    // Every third message is unacknowledged, and the others fall in seq as they are stored.
    // Integer division makes pairs: messages 1 and 2 both get 149, and must come out in that
    // order.
    m.seq = i % 3 == 0 ? 0 : (300 - i) / 2;
    stored.push_back(m);
  }
  std::vector<Message> expected = stored;
  std::stable_sort(expected.begin(), expected.end(),
                   [](const Message& a, const Message& b) { return message_order_key(a) < message_order_key(b); });
  std::vector<Message> out = {Message{}};  // appended after what is there
  append_in_channel_order(stored, out);
  // The element already there plus the 300 appended. It is then removed, so that only the appended
  // part is compared.
  ASSERT_EQ(out.size(), 301u);
  out.erase(out.begin());
  EXPECT_EQ(client_ids(out), client_ids(expected));
}

}  // namespace
}  // namespace quelt::core::testing
