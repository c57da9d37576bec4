/*
 * Tests the engine's calls that look things up in the store or write to it directly, over the
 * in-memory store of the fixture. Besides the results, the tests count store calls and make chosen
 * operations fail, to pin down when the engine writes and what a failure leaves behind.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine_fixture.hpp"

namespace quelt::core::testing {
namespace {

using EngineLookup = EngineTest;

// An empty workspace is a valid answer, while an unknown channel is an error of kind Transport.
// Ids are matched by case, so C1 is not c1.
TEST_F(EngineLookup, WorkspaceForChannel) {
  add_channel("c1", "w1");
  add_channel("d1", "");
  EXPECT_EQ(run.ok(engine->workspace_for_channel("c1")), "w1");
  EXPECT_EQ(run.ok(engine->workspace_for_channel("d1")), "") << "a direct conversation";
  std::optional<CoreError> unknown = run.error(engine->workspace_for_channel("C1"));
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->kind(), CoreError::Transport);
  EXPECT_EQ(unknown->text(), "transport error: unknown workspace for channel C1");
  store->fail(StoreOp::list_channels, "database is locked");
  std::optional<CoreError> failed = run.error(engine->workspace_for_channel("c1"));
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->text(), "storage error: database is locked");
}

TEST_F(EngineLookup, FindMessageMatchesServerIdsOnly) {
  Message no_server_id = message("c1", "m7", 0);  // its client id equals the id sought
  Message first = message("c1", "a", 3);
  first.id = "m7";
  Message second = message("c1", "b", 4);
  second.id = "m7";
  add_message(no_server_id);
  add_message(first);
  add_message(second);
  std::optional<Message> found = run.ok(engine->find_message("c1", "m7"));
  ASSERT_TRUE(found);
  // Both stored messages have the server id m7, and the one with the lower seq, 3 against 4, is
  // returned.
  EXPECT_EQ(*found, first);
  EXPECT_FALSE(run.ok(engine->find_message("c1", "nope")));
  EXPECT_FALSE(run.ok(engine->find_message("c2", "m7")));
  store->fail(StoreOp::load_messages, "no such table: messages");
  EXPECT_TRUE(run.error(engine->find_message("c1", "m7")));
}

// A channel never written counts as 0, so 5 is written and 0 is not. Raising -8 to -2 shows that a
// stored negative position is compared as it is.
TEST_F(EngineLookup, AdvanceLastSeqOnlyRaises) {
  struct Case {
    const char* name;
    std::optional<std::int64_t> stored;  // none: never written
    std::int64_t seq;
    std::int64_t after;
    std::size_t writes;
  };
  const Case cases[] = {
      {"higher", 10, 11, 11, 1},
      {"equal", 10, 10, 10, 0},
      {"lower", 10, 3, 10, 0},
      {"first", std::nullopt, 5, 5, 1},
      {"not above 0", std::nullopt, 0, 0, 0},
      {"negative stored", -8, -2, -2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    if (c.stored) run.ok(store->set_last_seq("c1", *c.stored));
    // Taken after the seeding, whose own set_last_seq would otherwise be counted.
    const std::size_t writes_before = store->calls(StoreOp::set_last_seq);
    run.ok(engine->advance_last_seq("c1", c.seq));
    EXPECT_EQ(run.ok(store->last_seq("c1")), c.after);
    EXPECT_EQ(store->calls(StoreOp::set_last_seq) - writes_before, c.writes);
  }
}

TEST_F(EngineLookup, HydrateChannelsStoresInOrderThenHydrates) {
  run.ok(engine->hydrate_channels({}));
  EXPECT_EQ(store->calls(StoreOp::list_channels), 1u) << "an empty list only hydrates";

  run.ok(engine->hydrate_channels({Channel{"b", "w1", "B", "public"}, Channel{"a", "w1", "A", "public"}}));
  run.ok(engine->hydrate_channels({Channel{"a", "w2", "A2", "private"}}));
  ASSERT_EQ(snapshot().channels.size(), 2u) << "a channel left out stays";
  // The snapshot does not follow the order given: b was passed first, yet a comes first.
  EXPECT_EQ(snapshot().channels[0], (Channel{"a", "w2", "A2", "private"}));
  EXPECT_EQ(snapshot().channels[1].id, "b");

  // This has to be a copy, since snapshot() returns a reference to whatever is published at the
  // time.
  const EngineSnapshot before = snapshot();
  // Only the write of y fails, so x is already in the store when the call gives up.
  store->fail(StoreOp::upsert_channel, "disk full", "y");
  std::optional<CoreError> error = run.error(engine->hydrate_channels(
      {Channel{"x", "w1", "X", "public"}, Channel{"y", "w1", "Y", "public"}, Channel{"z", "w1", "Z", "public"}}));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->text(), "storage error: disk full");
  EXPECT_EQ(snapshot(), before) << "nothing is hydrated after a failure";
  store->clear_failures();
  std::vector<Channel> channels = run.ok(store->list_channels());
  ASSERT_EQ(channels.size(), 3u) << "x stored, z never tried";
  EXPECT_EQ(channels[2].id, "x");
}

}  // namespace
}  // namespace quelt::core::testing
