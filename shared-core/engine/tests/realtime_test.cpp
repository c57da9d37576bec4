/*
 * Hands parsed realtime frames to the engine and checks the stored rows, the channel's last_seq
 * and what gets published. Applying a message frame stores the row, raises last_seq and then
 * hydrates, in that order; store_event leaves the hydration to a later call. last_seq is where the
 * next sync starts to page, so it must not pass a change that was not stored. published() reads
 * and clears a flag, which is why it is also called with its result ignored before the step under
 * test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine_fixture.hpp"

namespace quelt::core::testing {
namespace {

using Realtime = EngineTest;

// A frame that cannot be parsed fails the test through ADD_FAILURE, since the ASSERT macros need a
// function that returns void. The Ack returned in that case changes nothing in the engine, so the
// test can run on.
RealtimeEvent event(std::string_view frame) {
  Result<RealtimeEvent, JsonError> read = parse_realtime_event(frame);
  if (!read) ADD_FAILURE() << read.error().text() << " in " << frame;
  return read ? std::move(*read) : RealtimeEvent{RealtimeEvent::Ack{}};
}

// Updates show against these values: thumb and failed_reason are set, so clearing them can be
// seen, and height is unset, so filling it can.
Attachment attachment(std::string id) {
  Attachment a;
  a.id = std::move(id);
  a.kind = "photo";
  a.status = "processing";
  a.filename = "cat.png";
  a.mime = "image/png";
  a.size = 2048;
  a.width = 640;
  a.thumb = "old-thumb";
  a.failed_reason = "earlier";
  return a;
}

TEST_F(Realtime, AMessageReplacesTheQueuedCopyAndRaisesTheChannelsSeq) {
  add_channel("c1");
  // Added before k1, so it stands first in the store although it is unsent. The frame below
  // carries the same client_msg_id, which is how the two are matched.
  Message queued = message("c1", "desktop-7-99:1", 0);
  queued.sticker_id = "s-sun";
  add_message(queued);
  add_message(message("c1", "k1", 1));
  run.ok(store->set_last_seq("c1", 1));
  published();

  run.ok(engine->apply_event(event(
      R"({"type":"message","id":"m9","channel_id":"c1","author_id":"u1","client_msg_id":"desktop-7-99:1","seq":7,)"
      R"("body":"hello","created_at":"2024-01-05T10:00:00Z","reply_to":null,"forwarded_from":null,"attachments":[]})")));

  std::vector<Message> held = stored("c1");
  ASSERT_EQ(client_ids(held), (std::vector<std::string>{"desktop-7-99:1", "k1"})) << "replaced where it stood";
  // No sticker_id is expected although the queued row had one: the frame's message takes the place
  // of the whole row and nothing is merged.
  Message expected;
  expected.id = "m9";
  expected.channel_id = "c1";
  expected.author_id = "u1";
  expected.client_msg_id = "desktop-7-99:1";
  expected.seq = 7;
  expected.body = "hello";
  expected.status = MessageStatus::sent;
  expected.created_at = Timestamp{2024, 1, 5, 10, 0, 0, 0};
  EXPECT_EQ(held[0], expected);
  EXPECT_EQ(run.ok(store->last_seq("c1")), 7);
  EXPECT_TRUE(published());
  EXPECT_EQ(snapshot().messages.size(), 2u);
}

TEST_F(Realtime, EditsAndDeletionsChangeTheHeldMessageAndAlwaysRaiseTheSeq) {
  struct Case {
    const char* name;
    const char* frame;
    std::int64_t stored_position;
    std::optional<Timestamp> created_at;
    std::int64_t seq_after;       // of the held message
    std::int64_t position_after;  // of the channel
    const char* body_after;
    std::optional<Timestamp> edited_after;
    std::optional<Timestamp> deleted_after;
  };
  const Timestamp created{2024, 1, 5, 9, 30, 0, 0};
  // The last field holds nanoseconds, so the frame's 08:00:00.5 becomes 500000000.
  const Timestamp edited{2024, 1, 6, 8, 0, 0, 500000000};
  // The position becomes the larger of the stored one and the frame's seq: with 9 stored, an edit
  // at 3 sets the message to 3 and leaves 9. A change to a message not held still raises the
  // position, as from 2 to 6, or a sync would page over it again. A deletion frame carries no
  // time, so deleted_at takes the message's created_at, or a default Timestamp when there is none;
  // left empty, it would make the message look undeleted.
  const Case cases[] = {
      {"edit", R"({"type":"message_edited","message_id":"srv-k1","channel_id":"c1","seq":4,"body":"new",)"
               R"("edited_at":"2024-01-06T08:00:00.5Z"})",
       2, created, 4, 4, "new", edited, std::nullopt},
      {"edit below the position sets the message's seq, not the position's",
       R"({"type":"message_edited","message_id":"srv-k1","channel_id":"c1","seq":3,"body":"new",)"
       R"("edited_at":"2024-01-06T08:00:00.5Z"})",
       9, created, 3, 9, "new", edited, std::nullopt},
      {"edit of a message not held", R"({"type":"message_edited","message_id":"m-gone","channel_id":"c1","seq":6,)"
                                     R"("body":"new","edited_at":"2024-01-06T08:00:00.5Z"})",
       2, created, 1, 6, "body of k1", std::nullopt, std::nullopt},
      {"deletion", R"({"type":"message_deleted","message_id":"srv-k1","channel_id":"c1","seq":5})", 2, created, 5, 5,
       "", std::nullopt, created},
      {"deletion without a creation time", R"({"type":"message_deleted","message_id":"srv-k1","channel_id":"c1","seq":5})",
       2, std::nullopt, 5, 5, "", std::nullopt, Timestamp{}},
      {"deletion of a message not held", R"({"type":"message_deleted","message_id":"m-gone","channel_id":"c1","seq":8})",
       2, created, 1, 8, "body of k1", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    add_channel("c1");
    Message held = message("c1", "k1", 1);
    held.created_at = c.created_at;
    held.attachments = {attachment("a1")};
    held.reply_to = ReplyPreview{"m0", "u3", "earlier", false};
    held.sticker_id = "s-leaf";
    add_message(held);
    run.ok(store->set_last_seq("c1", c.stored_position));
    published();

    run.ok(engine->apply_event(event(c.frame)));

    std::vector<Message> after = stored("c1");
    ASSERT_EQ(after.size(), 1u);
    // Starts from the held message, so a field changed by accident is noticed. A deletion empties
    // the body but keeps the attachments, the reply and the sticker.
    Message expected = held;
    expected.seq = c.seq_after;
    expected.body = c.body_after;
    expected.edited_at = c.edited_after;
    expected.deleted_at = c.deleted_after;
    EXPECT_EQ(after[0], expected) << "every other field stays";
    EXPECT_EQ(run.ok(store->last_seq("c1")), c.position_after);
    EXPECT_TRUE(published());
  }
}

TEST_F(Realtime, AnAttachmentUpdateRewritesTheFirstHeldAttachmentWithThatId) {
  add_channel("c1");
  // a1 is in both messages. The search goes through them in order and stops at k1, whose a0 must
  // not change either.
  Message first = message("c1", "k1", 1);
  first.attachments = {attachment("a0"), attachment("a1")};
  Message second = message("c1", "k2", 2);
  second.attachments = {attachment("a1")};
  add_message(first);
  add_message(second);
  run.ok(store->set_last_seq("c1", 2));
  published();

  // No "thumb": the stored one is cleared, not kept.
  run.ok(engine->apply_event(event(
      R"({"type":"attachment_updated","attachment_id":"a1","channel_id":"c1","kind":"video","status":"ready",)"
      R"("width":1280,"height":720,"duration_ms":1500,"waveform":[1,2,3],"failed_reason":null})")));

  std::vector<Message> after = stored("c1");
  ASSERT_EQ(after.size(), 2u);
  // A field the frame leaves out, such as thumb, and one it sets to null, such as failed_reason,
  // both end up empty. filename, mime and size are not part of the frame and keep their values.
  Attachment expected = attachment("a1");
  expected.kind = "video";
  expected.status = "ready";
  expected.width = 1280;
  expected.height = 720;
  expected.duration_ms = 1500;
  expected.waveform = std::vector<std::uint8_t>{1, 2, 3};
  expected.thumb = std::nullopt;
  expected.failed_reason = std::nullopt;
  EXPECT_EQ(after[0].attachments, (std::vector<Attachment>{attachment("a0"), expected}));
  EXPECT_EQ(after[1].attachments, std::vector<Attachment>{attachment("a1")}) << "only the first holder changes";
  // The frame has no seq, so the position stays at 2.
  EXPECT_EQ(run.ok(store->last_seq("c1")), 2);
  EXPECT_TRUE(published());

  const std::size_t upserts = store->calls(StoreOp::upsert_message);
  run.ok(engine->apply_event(event(
      R"({"type":"attachment_updated","attachment_id":"a-none","channel_id":"c1","kind":"file","status":"ready"})")));
  EXPECT_EQ(store->calls(StoreOp::upsert_message), upserts);
  EXPECT_FALSE(published()) << "an attachment nobody holds publishes nothing";
}

TEST_F(Realtime, PresenceChangesTheOnlineUsersAndAlwaysRepublishes) {
  add_channel("c1");
  struct Step {
    const char* frame;
    std::vector<std::string> online_after;
  };
  // The list is sorted by id and not by arrival: u2 comes after u3 and is put before it. A second
  // online for u2 adds no duplicate, and an offline for u9, who was not online, changes nothing,
  // yet both are published.
  const Step steps[] = {
      {R"({"type":"presence","user_id":"u3","online":true})", {"u3"}},
      {R"({"type":"presence","user_id":"u2","online":true})", {"u2", "u3"}},
      {R"({"type":"presence","user_id":"u2","online":true})", {"u2", "u3"}},
      {R"({"type":"presence","user_id":"u9","online":false})", {"u2", "u3"}},
      {R"({"type":"presence","user_id":"u3","online":false})", {"u2"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.frame);
    run.ok(engine->apply_event(event(step.frame)));
    EXPECT_TRUE(published());
    EXPECT_EQ(snapshot().online_users, step.online_after);
  }
  run.ok(engine->clear_presence());
  EXPECT_TRUE(published());
  EXPECT_TRUE(snapshot().online_users.empty());
}

// Stored without a publication, frames tell whether the next hydration has something to show;
// one hydration then publishes them all.
TEST_F(Realtime, StoredFramesSayWhetherTheyChangedAndAreShownByTheNextHydration) {
  add_channel("c1");
  published();
  struct Case {
    const char* frame;
    bool changed;
  };
  // An attachment that no message holds and a typing frame leave nothing to show, so they give
  // false. A caller can skip the hydration when no frame gave true.
  const Case cases[] = {
      {R"({"type":"message","id":"m1","channel_id":"c1","author_id":"u2","client_msg_id":"k1","seq":1,)"
       R"("body":"one","created_at":"2024-01-05T10:00:00Z"})",
       true},
      {R"({"type":"message","id":"m2","channel_id":"c1","author_id":"u2","client_msg_id":"k2","seq":2,)"
       R"("body":"two","created_at":"2024-01-05T10:00:01Z"})",
       true},
      {R"({"type":"message_edited","message_id":"m1","channel_id":"c1","seq":3,"body":"uno",)"
       R"("edited_at":"2024-01-05T10:01:00Z"})",
       true},
      {R"({"type":"presence","user_id":"u2","online":true})", true},
      {R"({"type":"attachment_updated","channel_id":"c1","message_id":"m1","attachment_id":"a-none",)"
       R"("kind":"photo","status":"ready"})",
       false},
      {R"({"type":"typing","channel_id":"c1","user_id":"u2"})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    EXPECT_EQ(run.ok(engine->store_event(event(c.frame))), c.changed);
  }
  EXPECT_FALSE(published());
  EXPECT_EQ(run.ok(store->last_seq("c1")), 3);

  run.ok(engine->hydrate_changes());
  EXPECT_TRUE(published());
  // The edit moved m1 from seq 1 to 3, past m2 at 2, so the order is now "two", "uno".
  ASSERT_EQ(snapshot().messages.size(), 2u);
  EXPECT_EQ(snapshot().messages[1].body, "uno") << "the edit's seq puts it last";
  EXPECT_EQ(snapshot().online_users, std::vector<std::string>{"u2"});
}

TEST_F(Realtime, TypingReactionAckAndErrorTouchNothing) {
  add_channel("c1");
  add_message(message("c1", "k1", 1));
  published();
  for (const char* frame : {R"({"type":"typing","channel_id":"c1","user_id":"u2"})",
                            R"({"type":"reaction","channel_id":"c1","message_id":"srv-k1","user_id":"u2","emoji":"+","added":true})",
                            R"({"type":"ack","client_msg_id":"k1","message_id":"srv-k1","channel_id":"c1","seq":1})",
                            R"({"type":"error","message":"no access"})"}) {
    SCOPED_TRACE(frame);
    run.ok(engine->apply_event(event(frame)));
    EXPECT_FALSE(published());
  }
  // The one upsert is add_message's own, and no load at all means that neither a lookup nor a
  // hydration ran. An ack in particular does not touch the message it names.
  EXPECT_EQ(store->calls(StoreOp::upsert_message), 1u);
  EXPECT_EQ(store->calls(StoreOp::load_messages), 0u);
}

TEST_F(Realtime, AStoreFailureEndsTheFrameWhereItHappened) {
  const char* message_frame =
      R"({"type":"message","id":"m9","channel_id":"c1","author_id":"u2","client_msg_id":"k9","seq":9,)"
      R"("body":"hi","created_at":"2024-01-05T10:00:00Z"})";
  add_channel("c1");
  published();

  // The row is written before the position is raised. Here the second step fails, so k9 is stored
  // but nothing is published. Below, the first step fails and the second must not run: a position
  // at 9 would make a sync skip a message that was not stored.
  store->fail(StoreOp::set_last_seq, "disk full");
  EXPECT_TRUE(run.error(engine->apply_event(event(message_frame))));
  EXPECT_EQ(client_ids(stored("c1")), std::vector<std::string>{"k9"}) << "what was stored stays";
  EXPECT_FALSE(published()) << "no hydration after the failing step";

  store->clear_failures();
  store->fail(StoreOp::upsert_message, "disk full");
  EXPECT_EQ(run.error(engine->apply_event(event(message_frame)))->text(), "storage error: disk full");
  EXPECT_EQ(run.ok(store->last_seq("c1")), 0) << "the seq advance did not run";
  EXPECT_FALSE(published());

  store->clear_failures();
  // A deletion has to load the channel's messages to find the one it names. When that fails, the
  // position stays at 0 instead of going to 12, so that a sync can fetch the deletion again.
  store->fail(StoreOp::load_messages, "disk full");
  EXPECT_TRUE(run.error(engine->apply_event(
      event(R"({"type":"message_deleted","message_id":"m9","channel_id":"c1","seq":12})"))));
  store->clear_failures();
  EXPECT_EQ(run.ok(store->last_seq("c1")), 0);
  EXPECT_EQ(stored("c1")[0].body, "hi");
}

// A run of frames fails as its first failing frame would alone, so that whoever applies it
// knows that what it carried may not be stored; the frames after the failure are still stored.
TEST_F(Realtime, ARunOfFramesFailsWithItsFirstFailureAndStoresTheRest) {
  // Two frames for c1, then one for c2. The failure is set for c1 only, so the last frame shows
  // whether the run went on after it.
  const std::vector<std::string> frames = {
      R"({"type":"message","id":"m5","channel_id":"c1","author_id":"u2","client_msg_id":"k5","seq":5,)"
      R"("body":"five","created_at":"2024-01-05T10:00:00Z"})",
      R"({"type":"message_edited","message_id":"srv-k4","channel_id":"c1","seq":6,"body":"four",)"
      R"("edited_at":"2024-01-05T10:01:00Z"})",
      R"({"type":"message_edited","message_id":"srv-k1","channel_id":"c2","seq":2,"body":"edited",)"
      R"("edited_at":"2024-01-05T10:01:00Z"})"};
  struct Case {
    const char* name;
    std::optional<StoreOp> failing;  // for c1
  };
  // The messages of a run go through upsert_messages, the call that writes several rows at once,
  // while an edit first loads the channel to find its message. So each of the three failures hits
  // a different step.
  for (const Case& c : {Case{"nothing fails", std::nullopt}, Case{"the messages' write", StoreOp::upsert_messages},
                        Case{"a seq raise", StoreOp::set_last_seq}, Case{"an edit's lookup", StoreOp::load_messages}}) {
    SCOPED_TRACE(c.name);
    reset();
    add_channels_holding({message("c1", "k4", 4), message("c2", "k1", 1)});
    std::vector<RealtimeEvent> run_of;
    for (const std::string& frame : frames) run_of.push_back(event(frame));
    if (c.failing) store->fail(*c.failing, "disk full", "c1");
    // The outer optional is empty if the task did not finish, the Result holds the store's
    // failure, and the bool inside says whether anything changed.
    std::optional<Result<bool>> outcome = run_task(scheduler, engine->store_events(std::move(run_of)));
    store->clear_failures();
    ASSERT_TRUE(outcome);
    if (c.failing) {
      ASSERT_FALSE(*outcome);
      EXPECT_EQ(outcome->error().text(), "storage error: disk full");
    } else {
      ASSERT_TRUE(*outcome) << outcome->error().text();
      EXPECT_TRUE(**outcome);
    }
    EXPECT_EQ(stored("c2")[0].body, "edited") << "the frame after the failure was stored";
  }
}

// A run that failed part way shows what it stored before it answers with the failure, so the
// page has the run's other changes while it holds the positions.
TEST_F(Realtime, ARunWhoseSecondFrameFailsToStoreShowsTheOthersAndFails) {
  add_channels_holding({message("c1", "k4", 4), message("c2", "k1", 1)});
  // The state needs k1 before the failure starts. While c2's loads fail, k1 cannot be read again
  // and has to be shown as this hydration left it.
  run.ok(engine->hydrate());
  ASSERT_TRUE(published());
  std::vector<RealtimeEvent> run_of;
  for (const char* frame :
       {R"({"type":"message","id":"m5","channel_id":"c1","author_id":"u2","client_msg_id":"k5","seq":5,)"
        R"("body":"five","created_at":"2024-01-05T10:00:00Z"})",
        R"({"type":"message_edited","message_id":"srv-k1","channel_id":"c2","seq":2,"body":"edited",)"
        R"("edited_at":"2024-01-05T10:01:00Z"})",
        R"({"type":"message_deleted","message_id":"srv-k4","channel_id":"c1","seq":6})"}) {
    run_of.push_back(event(frame));
  }
  store->fail(StoreOp::load_messages, "disk full", "c2");
  std::optional<CoreError> failed = run.error(engine->store_events(std::move(run_of)));
  store->clear_failures();
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->text(), "storage error: disk full");
  EXPECT_TRUE(published());
  // The message asked for must be in the snapshot, as the result of the search is dereferenced
  // directly.
  auto shown = [this](std::string_view client_msg_id) {
    const std::vector<Message>& messages = snapshot().messages;
    return *std::find_if(messages.begin(), messages.end(),
                         [&](const Message& m) { return m.client_msg_id == client_msg_id; });
  };
  ASSERT_EQ(snapshot().messages.size(), 3u);
  EXPECT_EQ(shown("k5").body, "five") << "the frame before the failure shows";
  EXPECT_TRUE(shown("k4").deleted_at) << "the frame after the failure shows too";
  EXPECT_EQ(shown("k1").body, "body of k1");
}

TEST_F(Realtime, AFrameThatFailedHoldsThePositionSoLaterFramesDoNotSkipIt) {
  add_channel("c1");
  // The position is 1, the message with seq 2 is lost, and the changes with 3 and 4 are applied.
  // If 4 became the position, the next sync would page from 4 and not fetch 2.
  run.ok(store->set_last_seq("c1", 1));
  store->fail(StoreOp::upsert_message, "disk full");
  EXPECT_TRUE(run.error(engine->apply_event(event(
      R"({"type":"message","id":"m2","channel_id":"c1","author_id":"u2","client_msg_id":"k2","seq":2,)"
      R"("body":"lost","created_at":"2024-01-05T10:00:00Z"})"))));
  store->clear_failures();

  // Later changes are applied, but the position stays below the lost one for a sync to page from.
  run.ok(engine->apply_event(event(
      R"({"type":"message","id":"m3","channel_id":"c1","author_id":"u2","client_msg_id":"k3","seq":3,)"
      R"("body":"kept","created_at":"2024-01-05T10:01:00Z"})")));
  run.ok(engine->apply_event(event(R"({"type":"message_deleted","message_id":"m3","channel_id":"c1","seq":4})")));
  EXPECT_EQ(client_ids(stored("c1")), std::vector<std::string>{"k3"});
  EXPECT_EQ(run.ok(store->last_seq("c1")), 1);
  EXPECT_TRUE(published());
}

TEST_F(Realtime, ANewConnectionHoldsEveryPositionUntilTheChannelsSyncCatchesItUp) {
  add_channel("c1", "w1");
  run.ok(store->set_last_seq("c1", 1));
  // What was sent before a new connection is unknown, so no frame may raise a position until a
  // sync has filled the gap. Without the hold, frame 5 would put the position at 5, and 2 to 4
  // would not be fetched.
  engine->hold_positions();
  const auto frame = [](int seq) {
    return event(R"({"type":"message","id":"m)" + std::to_string(seq) +
                 R"(","channel_id":"c1","author_id":"u2","client_msg_id":"k)" + std::to_string(seq) +
                 R"(","seq":)" + std::to_string(seq) + R"(,"body":"hi","created_at":"2024-01-05T10:00:00Z"})");
  };
  run.ok(engine->apply_event(frame(5)));
  EXPECT_EQ(run.ok(store->last_seq("c1")), 1) << "2 to 4 came while no connection stood";

  // The head puts the channel at 5 and the store is at 1, so the sync asks for what follows 1 and
  // gets 2 to 5. Seq 5 comes a second time, after its frame, and does no harm to the position.
  transport->heads().push(std::vector<ChannelHead>{{"c1", 5, 0, 0}});
  transport->pages_after().push(server_page("c1", 2, 5));
  run.ok(engine->sync());
  EXPECT_EQ(transport->calls_of(TransportCall::fetch_after).at(0).seq, 1);
  EXPECT_EQ(run.ok(store->last_seq("c1")), 5);
  // The sync has ended the hold for c1, so the position goes up with the frame, from 5 to 6.
  run.ok(engine->apply_event(frame(6)));
  EXPECT_EQ(run.ok(store->last_seq("c1")), 6) << "caught up: frames raise the position again";
}

}  // namespace
}  // namespace quelt::core::testing
