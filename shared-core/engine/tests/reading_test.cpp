/*
 * Checks the two calls that move through a channel's history: mark_read raises the stored read
 * position, posts a marker and hydrates, and load_older fetches the page before a seq, stores it
 * and publishes. Both need the stored channel to know which workspace to address. They differ when
 * the transport fails: mark_read goes on without its marker, while load_older returns the error.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine_fixture.hpp"

namespace quelt::core::testing {
namespace {

using Reading = EngineTest;

TEST_F(Reading, MarkReadRaisesThePositionPostsWhatWasAskedAndHydrates) {
  struct Case {
    const char* name;
    bool channel_stored;
    std::int64_t stored_read;
    std::int64_t asked;
    bool marker_fails;
    std::int64_t read_after;
    std::size_t markers;
  };
  // The store keeps the larger position while the marker carries what was asked: with 5 stored and
  // 3 asked, 5 stays and 3 is posted. A channel not in the store has no known workspace to post
  // to, yet its position is still raised.
  const Case cases[] = {
      {"higher", true, 2, 5, false, 5, 1},
      {"lower still posts and keeps the position", true, 5, 3, false, 5, 1},
      {"a refused marker is no failure", true, 0, 4, true, 4, 1},
      {"a channel not stored posts nothing", false, 0, 6, false, 6, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    if (c.channel_stored) add_channel("c1", "w1");
    run.ok(store->set_last_read("c1", c.stored_read));
    if (c.marker_fails) {
      transport->read_markers().push(
          fail(CoreError::Transport, "HTTP status server error (500 Internal Server Error)"));
    } else if (c.markers > 0) {
      transport->read_markers().push(Result<void>());
    }
    run.ok(engine->mark_read("c1", c.asked));
    EXPECT_EQ(run.ok(store->last_read("c1")), c.read_after);
    const std::vector<TransportCall> markers = transport->calls_of(TransportCall::send_read_marker);
    ASSERT_EQ(markers.size(), c.markers);
    if (c.markers == 1) {
      EXPECT_EQ(markers[0], (TransportCall{TransportCall::send_read_marker, "w1", "c1", c.asked, 0, std::nullopt}));
    }
    EXPECT_TRUE(published());
  }
}

TEST_F(Reading, MarkReadLowersUnreadButLeavesMentions) {
  add_channel("c1");
  for (std::int64_t seq = 1; seq <= 4; ++seq) add_message(message("c1", "k" + std::to_string(seq), seq));
  // The last number of the head is the mention count. It comes from the server and is not counted
  // from messages, so reading up to 3 leaves it at 2, while unread falls from 4 to 1, the message
  // with seq 4.
  transport->heads().push(std::vector<ChannelHead>{{"c1", 0, 0, 2}});
  run.ok(engine->sync());
  EXPECT_EQ(snapshot().unread, (std::map<std::string, std::int64_t>{{"c1", 4}}));
  transport->read_markers().push(Result<void>());
  run.ok(engine->mark_read("c1", 3));
  EXPECT_EQ(snapshot().unread, (std::map<std::string, std::int64_t>{{"c1", 1}}));
  EXPECT_EQ(snapshot().mentions, (std::map<std::string, std::int64_t>{{"c1", 2}}));
}

TEST_F(Reading, MarkReadFailsOnlyForItsOwnStoreAccess) {
  add_channel("c1");
  for (StoreOp op : {StoreOp::last_read, StoreOp::set_last_read}) {
    // One operation fails at a time. Both run before the marker is posted, so the server is not
    // told of a position that the store failed to record.
    store->clear_failures();
    store->fail(op, "disk I/O error");
    std::optional<CoreError> error = run.error(engine->mark_read("c1", 9));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text(), "storage error: disk I/O error");
  }
  EXPECT_TRUE(transport->calls().empty()) << "nothing posted";
  EXPECT_FALSE(published());
}

TEST_F(Reading, LoadOlderStoresThePageAndCountsIt) {
  add_channel("c1", "w1");
  run.ok(store->set_last_seq("c1", 80));
  run.ok(store->set_last_read("c1", 70));
  add_message(message("c1", "k60", 60));

  transport->pages_before().push(std::vector<ServerMessage>{});
  EXPECT_EQ(run.ok(engine->load_older("c1", 60, 20)), 0u);
  EXPECT_FALSE(published()) << "an empty page publishes nothing";

  // Both ends count, so 40 to 59 are 20 messages, and the seq asked for, 60, is not part of the
  // page. With k60 the snapshot holds 21.
  transport->pages_before().push(server_page("c1", 40, 59));
  EXPECT_EQ(run.ok(engine->load_older("c1", 60, 20)), 20u);
  EXPECT_TRUE(published());
  EXPECT_EQ(transport->calls_of(TransportCall::fetch_before).back(),
            (TransportCall{TransportCall::fetch_before, "w1", "c1", 60, 20, std::nullopt}));
  EXPECT_EQ(snapshot().messages.size(), 21u);
  EXPECT_EQ(snapshot().messages.front().seq, 40) << "older messages take their place by seq";
  // An older page moves neither position. A last_seq lowered to 59 would make a sync fetch again
  // what is already held.
  EXPECT_EQ(run.ok(store->last_seq("c1")), 80);
  EXPECT_EQ(run.ok(store->last_read("c1")), 70);
}

TEST_F(Reading, LoadOlderReturnsItsFailures) {
  // Without a stored channel there is no workspace to ask, so the call fails before it fetches; no
  // page was queued for it.
  std::optional<CoreError> unknown = run.error(engine->load_older("nowhere", 10, 20));
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->kind(), CoreError::Transport);
  EXPECT_EQ(unknown->text(), "transport error: unknown workspace for channel nowhere");

  add_channel("c1");
  transport->pages_before().push(fail(CoreError::Transport, "error decoding response body"));
  ASSERT_TRUE(run.error(engine->load_older("c1", 10, 20)));

  store->fail(StoreOp::upsert_messages, "disk full");
  transport->pages_before().push(server_page("c1", 1, 3));
  ASSERT_TRUE(run.error(engine->load_older("c1", 10, 20)));
  EXPECT_EQ(store->calls(StoreOp::upsert_messages), 1u) << "the page is one write";
  EXPECT_TRUE(run.ok(store->load_messages("c1")).empty()) << "none of the page is stored";
  EXPECT_FALSE(published());
}

}  // namespace
}  // namespace quelt::core::testing
