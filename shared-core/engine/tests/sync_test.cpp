/*
 * Drives engine->sync() against a store and a transport whose replies and failures are queued
 * beforehand, then checks the report, the stored messages and positions, and what was published. A
 * sync asks for the channel heads, raises read positions and fetches where the head is past the
 * stored seq: a gap of up to 100 is paged from that seq, a wider one is replaced by a window of
 * the newest 50. A closing hydration publishes the snapshot. Page replies are used up in the order
 * of the heads, so they must be pushed in that order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine_fixture.hpp"

namespace quelt::core::testing {
namespace {

using Sync = EngineTest;

constexpr std::int64_t min64 = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t max64 = std::numeric_limits<std::int64_t>::max();

// With a gap of 100 the one fetch asks after the stored seq with limit 500. At 101 it asks after
// head - 50 with limit 50: 101 gives 51, and 30 gives 0 because the result is not let below 0.
// Either way the stored position becomes the head, even when the page stops short of it or runs
// past it.
TEST_F(Sync, CatchesAChannelUpByPageOrByWindow) {
  struct Case {
    const char* name;
    std::int64_t stored_seq;
    std::int64_t head_seq;
    std::int64_t page_first;  // the reply holds seqs page_first..page_last (none when last < first)
    std::int64_t page_last;
    std::int64_t fetch_after;  // what the one fetch asks for
    std::int64_t fetch_limit;
    std::int64_t last_seq;  // stored afterwards
    SyncReport report;
  };
  const Case cases[] = {
      {"gap of exactly 100 pages", 0, 100, 1, 37, 0, 500, 100, {1, 0, 0}},
      {"gap of 101 takes the window", 0, 101, 52, 101, 51, 50, 101, {0, 1, 0}},
      {"window after a negative stored seq starts at 0", -80, 30, 1, 30, 0, 50, 30, {0, 1, 0}},
      {"short page ends at the head", 50, 95, 51, 90, 50, 500, 95, {1, 0, 0}},
      // The head as the server reported it bounds the position, whatever seqs a page holds.
      {"full page past the head ends at the head", 140, 200, 141, 640, 140, 500, 200, {1, 0, 0}},
      {"a seq far past the head ends at the head", 220, 230, 1230, 1230, 220, 500, 230, {1, 0, 0}},
      {"empty page ends at the head", 10, 12, 1, 0, 10, 500, 12, {1, 0, 0}},
      {"window ends at the head whatever it held", 0, 500, 460, 470, 450, 50, 500, {0, 1, 0}},
      {"a gap too wide for 64 bits takes the window", min64, max64, max64 - 2, max64, max64 - 50, 50, max64, {0, 1, 0}},
      {"a small gap far below zero pages", min64, min64 + 10, min64 + 1, min64 + 10, min64, 500, min64 + 10, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    add_channel("c1", "w1");
    run.ok(store->set_last_seq("c1", c.stored_seq));
    // Seq 0 stands for a message not sent yet, which the window keeps. The old message needs
    // another seq for the window to drop it, so a stored seq of 0 gives it 1.
    add_message(message("c1", "old", c.stored_seq == 0 ? 1 : c.stored_seq));
    transport->heads().push(std::vector<ChannelHead>{{"c1", c.head_seq, 0, 0}});
    transport->pages_after().push(server_page("c1", c.page_first, c.page_last));

    EXPECT_EQ(run.ok(engine->sync()), c.report);
    const std::vector<TransportCall> fetches = transport->calls_of(TransportCall::fetch_after);
    ASSERT_EQ(fetches.size(), 1u);
    EXPECT_EQ(fetches[0],
              (TransportCall{TransportCall::fetch_after, "w1", "c1", c.fetch_after, c.fetch_limit, std::nullopt}));
    EXPECT_EQ(run.ok(store->last_seq("c1")), c.last_seq);
    // Both ends are included: 141..640 is 500 messages, 1..0 is none. The old message has a client
    // id of its own, so paging leaves it beside them, 501 in all.
    const std::size_t fetched =
        c.page_last >= c.page_first ? static_cast<std::size_t>(c.page_last - c.page_first + 1) : 0;
    const bool window = c.report.snapshotted == 1;
    EXPECT_EQ(stored("c1").size(), fetched + (window ? 0 : 1)) << "the window replaces what was stored";
    EXPECT_TRUE(published());
  }
}

// The stored read position becomes the larger of the two: 1 and 4 give 4, 5 and 2 stay 5. As the
// head's seq 10 equals the stored one, the channel is counted as current and nothing is fetched.
TEST_F(Sync, ReadPositionsOnlyRiseAndCurrentChannelsCostNoRequest) {
  struct Case {
    const char* name;
    std::int64_t stored_read;
    std::int64_t head_read;
    std::int64_t after;
  };
  const Case cases[] = {{"server ahead", 1, 4, 4}, {"server behind", 5, 2, 5}, {"equal", 3, 3, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    add_channel("c1");
    run.ok(store->set_last_seq("c1", 10));
    run.ok(store->set_last_read("c1", c.stored_read));
    transport->heads().push(std::vector<ChannelHead>{{"c1", 10, c.head_read, 2}});
    EXPECT_EQ(run.ok(engine->sync()), (SyncReport{0, 0, 1}));
    EXPECT_EQ(run.ok(store->last_read("c1")), c.after);
    EXPECT_EQ(transport->calls().size(), 1u) << "only the heads request";
    EXPECT_EQ(snapshot().mentions, (std::map<std::string, std::int64_t>{{"c1", 2}}));
    EXPECT_TRUE(published());
  }
}

// The steps share one engine, so each starts from the mentions the last one left. A successful
// request rebuilds the map from its own heads: in the third step "a" goes because it has no head
// there. A count of 0 is passed over without erasing an earlier one, so 1, 4, 0 for "b" leaves 4.
TEST_F(Sync, MentionsAreReplacedByEachSuccessfulHeadsRequest) {
  add_channel("a");
  add_channel("b");
  struct Step {
    const char* name;
    std::optional<std::vector<ChannelHead>> heads;  // none: the request fails
    std::map<std::string, std::int64_t> mentions;
  };
  const Step steps[] = {
      {"counts above 0 only", std::vector<ChannelHead>{{"a", 0, 0, 3}, {"b", 0, 0, 0}, {"x", 0, 0, -2}}, {{"a", 3}}},
      {"a failing request keeps them", std::nullopt, {{"a", 3}}},
      {"the later head of a channel wins",
       std::vector<ChannelHead>{{"b", 0, 0, 1}, {"b", 0, 0, 4}, {"b", 0, 0, 0}},
       {{"b", 4}}},
      {"all zero empties the map", std::vector<ChannelHead>{{"a", 0, 0, 0}, {"b", 0, 0, 0}}, {}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.heads) {
      transport->heads().push(*step.heads);
      run.ok(engine->sync());
      EXPECT_TRUE(published());
    } else {
      transport->heads().push(fail(CoreError::Transport, "error sending request"));
      std::optional<CoreError> error = run.error(engine->sync());
      ASSERT_TRUE(error);
      EXPECT_EQ(error->text(), "transport error: error sending request");
      EXPECT_FALSE(published()) << "a failed heads request publishes nothing";
      run.ok(engine->hydrate());
      // Called only to take up the hydration's publication, so that the next step's check sees
      // that of its own sync.
      published();
    }
    EXPECT_EQ(snapshot().mentions, step.mentions);
  }
}

// Heads are worked through in order, so the 502 goes to "bad" and the page to "good"; "unknown"
// uses neither. The sync still succeeds, and its report counts neither skipped channel: one paged
// ("good"), one current ("current").
TEST_F(Sync, AFailingChannelIsSkippedAndTheOthersCaughtUp) {
  add_channel("bad");
  add_channel("good");
  run.ok(store->set_last_seq("bad", 5));
  transport->heads().push(
      std::vector<ChannelHead>{{"bad", 8, 0, 0}, {"unknown", 3, 2, 0}, {"good", 2, 0, 0}, {"current", 0, 0, 0}});
  transport->pages_after().push(fail(CoreError::Transport, "HTTP status server error (502 Bad Gateway)"));
  transport->pages_after().push(server_page("good", 1, 2));

  EXPECT_EQ(run.ok(engine->sync()), (SyncReport{1, 0, 1}));
  EXPECT_EQ(run.ok(store->last_seq("bad")), 5) << "a failed fetch leaves the position";
  EXPECT_EQ(run.ok(store->last_seq("good")), 2);
  EXPECT_EQ(run.ok(store->last_read("unknown")), 2) << "written before the workspace lookup failed";
  EXPECT_EQ(run.ok(store->last_seq("unknown")), 0);
  EXPECT_EQ(transport->calls_of(TransportCall::fetch_after).size(), 2u) << "no fetch for a channel not stored";
  EXPECT_EQ(client_ids(snapshot().messages), (std::vector<std::string>{"k1", "k2"}));
}

// The other channels are still caught up, what was written stays, and the sync reports the
// store's failure instead of a success.
TEST_F(Sync, AStoreFailureOfOneChannelIsReportedOnceTheOthersAreCaughtUp) {
  add_channel("c1");
  add_channel("c2");
  add_message(message("c1", "kept-until-replaced", 1));
  store->fail(StoreOp::set_last_seq, "disk full", "c1");
  transport->heads().push(std::vector<ChannelHead>{{"c1", 300, 0, 0}, {"c2", 5, 0, 0}});
  transport->pages_after().push(server_page("c1", 251, 300));
  transport->pages_after().push(server_page("c2", 1, 5));
  std::optional<CoreError> error = run.error(engine->sync());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->text(), "storage error: disk full");
  EXPECT_EQ(stored("c1").size(), 50u) << "replaced before the position write failed";
  EXPECT_EQ(stored("c2").size(), 5u);
  EXPECT_EQ(run.ok(store->last_seq("c2")), 5);
  EXPECT_TRUE(published());
}

// The window path's write is one: when it fails, the channel keeps everything it held.
TEST_F(Sync, AFailedWindowWriteChangesNothing) {
  add_channel("c1");
  add_message(message("c1", "old", 1));
  add_message(message("c1", "desktop-1:1", 0));
  store->fail(StoreOp::replace_channel, "database or disk is full");
  transport->heads().push(std::vector<ChannelHead>{{"c1", 300, 0, 0}});
  transport->pages_after().push(server_page("c1", 251, 300));
  std::optional<CoreError> error = run.error(engine->sync());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->text(), "storage error: database or disk is full");
  EXPECT_EQ(client_ids(stored("c1")), (std::vector<std::string>{"old", "desktop-1:1"}));
  // With the position still 0, the next sync sees the same gap of 300 and tries the window again.
  EXPECT_EQ(run.ok(store->last_seq("c1")), 0);
}

// Messages are matched by client id: a pending one that the window also holds gives way to the
// server's copy, the others follow the window in their old order. Sent messages outside the
// window, such as "old-sent", go.
TEST_F(Sync, TheWindowKeepsMessagesNotSentYet) {
  add_channel("c1");
  Message sending = message("c1", "desktop-1:1", 0);
  Message failed = message("c1", "desktop-1:2", 0);
  failed.status = MessageStatus::failed;
  Message echoed = message("c1", "desktop-1:3", 0);  // the window brings its server copy
  add_message(message("c1", "old-sent", 3));
  add_message(sending);
  add_message(failed);
  add_message(echoed);
  transport->heads().push(std::vector<ChannelHead>{{"c1", 200, 0, 0}});
  // 152..199 fills indexes 0 to 47, so the echoed message at seq 200 is index 48 and the two
  // pending ones follow: 48 + 1 + 2 = 51.
  std::vector<ServerMessage> window = server_page("c1", 152, 199);
  window.push_back(server_message("c1", "desktop-1:3", 200));
  transport->pages_after().push(window);

  EXPECT_EQ(run.ok(engine->sync()), (SyncReport{0, 1, 0}));
  std::vector<Message> after = stored("c1");
  ASSERT_EQ(after.size(), 51u);
  EXPECT_EQ(after[48].client_msg_id, "desktop-1:3");
  EXPECT_EQ(after[48].status, MessageStatus::sent) << "the server's copy is not turned back";
  EXPECT_EQ(after[49], sending);
  EXPECT_EQ(after[50], failed);
  EXPECT_EQ(snapshot().messages.back(), failed) << "pending messages stay at the end of the channel";
}

// A transport failure of one channel only skips it, so the sync succeeds with a report of zeros.
// The channel must not be emptied before the reply is there, or a failed fetch would lose its
// messages.
TEST_F(Sync, TheWindowTouchesNothingWhenItsFetchFails) {
  add_channel("c1");
  add_message(message("c1", "a", 1));
  transport->heads().push(std::vector<ChannelHead>{{"c1", 500, 0, 0}});
  transport->pages_after().push(fail(CoreError::Transport, "request or response body error"));
  EXPECT_EQ(run.ok(engine->sync()), (SyncReport{0, 0, 0}));
  EXPECT_EQ(client_ids(stored("c1")), std::vector<std::string>{"a"});
  EXPECT_EQ(store->calls(StoreOp::clear_channel), 0u);
}

TEST_F(Sync, AFailedClosingHydrationIsReturnedAndTheStoreKeepsItsChanges) {
  add_channel("c1");
  transport->heads().push(std::vector<ChannelHead>{{"c1", 2, 0, 0}});
  transport->pages_after().push(server_page("c1", 1, 2));
  store->fail(StoreOp::list_channels, "database disk image is malformed");
  // The workspace lookup reads the channel list too, so the channel is skipped as well.
  std::optional<CoreError> error = run.error(engine->sync());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->text(), "storage error: database disk image is malformed");
  EXPECT_FALSE(published());

  store->clear_failures();
  store->fail(StoreOp::load_messages, "database disk image is malformed");
  // Only the heads are pushed again. The first sync skipped the channel before fetching, so its
  // page is still queued and is used now.
  transport->heads().push(std::vector<ChannelHead>{{"c1", 2, 0, 0}});
  ASSERT_TRUE(run.error(engine->sync()));
  store->clear_failures();
  // The catch-up wrote its position before the hydration failed, and that write is not undone.
  EXPECT_EQ(run.ok(store->last_seq("c1")), 2);
  EXPECT_FALSE(published());
}

}  // namespace
}  // namespace quelt::core::testing
