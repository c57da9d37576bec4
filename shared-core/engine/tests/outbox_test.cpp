/*
 * Runs the outbox against a scripted transport and a store that can be told to fail, then compares
 * stored rows, published snapshot and posted requests. Enqueueing stores a message as sending
 * under a numbered client_msg_id; flushing posts the unsent rows channel by channel and writes the
 * outcome back. Replies pushed to transport->sends() are taken in the order of the posts, so they
 * must be pushed in the expected order. To act while a post waits for its reply, a test spawns the
 * flush as a task and steps the shared scheduler by hand.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <quelt/async/local_task.hpp>
#include "engine_fixture.hpp"

namespace quelt::core::testing {
namespace {

using Outbox = EngineTest;

TEST_F(Outbox, EnqueueBuildsAPendingMessageFromTheDraft) {
  Draft draft;
  draft.body = "see attached";
  draft.reply_to = ReplyPreview{"m1", "u3", "earlier", false};
  draft.forwarded_from = ForwardOrigin{std::nullopt, "u4", "Bea", std::nullopt};
  draft.attachment_ids = {"a1", "a2", "a3"};
  draft.sticker_id = "st";
  EXPECT_EQ(run.ok(engine->enqueue_message("c1", draft)), "desktop-7-99:1");
  EXPECT_EQ(run.ok(engine->enqueue_message("c1", Draft{"second", {}, {}, {}, {}})), "desktop-7-99:2");

  std::vector<Message> pending = stored("c1");
  ASSERT_EQ(pending.size(), 2u);
  // The whole message is compared, so the fields left out here count too: id, seq and created_at
  // must still have their defaults. The author comes from the engine, as the draft names none.
  Message expected;
  expected.channel_id = "c1";
  expected.author_id = "u1";
  expected.client_msg_id = "desktop-7-99:1";
  expected.body = "see attached";
  expected.status = MessageStatus::sending;
  expected.reply_to = draft.reply_to;
  expected.forwarded_from = draft.forwarded_from;
  expected.attachments = {new_uploading_attachment("a1"), new_uploading_attachment("a2"),
                          new_uploading_attachment("a3")};
  expected.sticker_id = "st";
  EXPECT_EQ(pending[0], expected);
  EXPECT_EQ(pending[0].attachments[1].status, "uploading");

  reset();  // a new engine after a reconnect counts from 1 again
  EXPECT_EQ(run.ok(engine->enqueue_message("c1", Draft{})), "desktop-7-99:1");
}

// The number is taken before the store is written. The first call takes 1 and stores nothing, the
// second takes 2 and stores its row but fails in the hydration that follows, and the third gets 3.
// Giving a number back after a failure could hand the id of row 2 to another message.
TEST_F(Outbox, AFailedEnqueueUsesItsNumberUpAndPublishesNothing) {
  add_channel("c1");
  store->fail(StoreOp::upsert_message, "disk full");
  ASSERT_TRUE(run.error(engine->enqueue_message("c1", Draft{})));
  EXPECT_FALSE(published());
  store->clear_failures();
  store->fail(StoreOp::list_channels, "disk full");
  ASSERT_TRUE(run.error(engine->enqueue_message("c1", Draft{})));
  EXPECT_EQ(client_ids(stored("c1")), std::vector<std::string>{"desktop-7-99:2"}) << "stored though hydration failed";
  store->clear_failures();
  EXPECT_EQ(run.ok(engine->enqueue_message("c1", Draft{})), "desktop-7-99:3");
}

TEST_F(Outbox, FlushSendsWhatIsNotSentAndStoresTheServersCopy) {
  add_channel("c1", "w1");
  add_channel("d1", "");
  // A seq of 0 makes an unsent message here. The flush has to pick those two from among the sent
  // ones, and a row marked failed counts as unsent.
  add_message(message("c1", "sent-one", 4));
  Message failed = message("c1", "desktop-1:5", 0);
  failed.status = MessageStatus::failed;
  failed.reply_to = ReplyPreview{"m1", std::nullopt, "q", false};
  failed.forwarded_from = ForwardOrigin{std::nullopt, "u9", "Cy", std::nullopt};
  failed.attachments = {new_uploading_attachment("a1"), new_uploading_attachment("a2")};
  failed.sticker_id = "st";
  add_message(failed);
  add_message(message("d1", "desktop-1:6", 0));
  add_message(message("c1", "later-sent", 9));

  // The replies are in the order of the posts: c1 is flushed before d1. In the other order each
  // post would be answered with the other channel's message.
  transport->sends().push(server_message("c1", "desktop-1:5", 7));
  transport->sends().push(server_message("d1", "desktop-1:6", 1));
  run.ok(engine->flush());

  const std::vector<TransportCall> sends = transport->calls_of(TransportCall::send_message);
  ASSERT_EQ(sends.size(), 2u);
  // The request carries references, not copies: of the reply preview only the id m1, of the
  // attachments only a1 and a2. The forward origin has no message id, so that field stays empty.
  EXPECT_EQ(sends[0],
            (TransportCall{TransportCall::send_message, "w1", "c1", 0, 0,
                           NewMessageRequest{"desktop-1:5", failed.body, "m1", std::nullopt, {"a1", "a2"}, "st"}}));
  EXPECT_EQ(sends[1].workspace_id, "") << "a direct conversation";
  EXPECT_EQ(sends[1].channel_id, "d1");

  // The row is found by its client_msg_id and replaced as a whole, so it stays second in the store
  // with seq 7 and loses what the server's message does not carry.
  std::vector<Message> c1 = stored("c1");
  ASSERT_EQ(c1.size(), 3u);
  EXPECT_EQ(c1[1].client_msg_id, "desktop-1:5") << "keeps its place in the store";
  EXPECT_EQ(c1[1].status, MessageStatus::sent);
  EXPECT_EQ(c1[1].seq, 7);
  EXPECT_EQ(c1[1].id, "srv-desktop-1:5");
  EXPECT_FALSE(c1[1].sticker_id) << "the server's record has no sticker id";
  // The snapshot goes by channel first and by seq within it: 4, 7, 9 for c1, then d1's message,
  // although its seq is 1. Seqs of different channels are not compared.
  EXPECT_EQ(client_ids(snapshot().messages),
            (std::vector<std::string>{"sent-one", "desktop-1:5", "later-sent", "desktop-1:6"}))
      << "ordered by its new seq";
}

TEST_F(Outbox, AFailedSendMarksTheMessageFailedAndTheNextFlushSendsItAgain) {
  add_channel("c1");
  run.ok(engine->enqueue_message("c1", Draft{"hello", {}, {}, {}, {}}));
  transport->sends().push(fail(CoreError::Transport, "error sending request for url (https://x.invalid/)"));
  // A failed send is no failure of the flush: run.ok passes, and the outcome is found in the row's
  // status.
  run.ok(engine->flush());
  ASSERT_EQ(stored("c1").size(), 1u);
  EXPECT_EQ(stored("c1")[0].status, MessageStatus::failed);
  EXPECT_EQ(stored("c1")[0].body, "hello");

  // A failed row is picked up again with its old client_msg_id. Under a new id the server's copy
  // would have no row to replace, and the message would be held twice.
  transport->sends().push(server_message("c1", "desktop-7-99:1", 3));
  run.ok(engine->flush());
  EXPECT_EQ(transport->calls_of(TransportCall::send_message).size(), 2u);
  EXPECT_EQ(transport->calls_of(TransportCall::send_message)[1].request->client_msg_id, "desktop-7-99:1");
  EXPECT_EQ(stored("c1")[0].status, MessageStatus::sent);
}

// The store holds an unsent message whose outcome it could not write, or that no hydration
// could read back: the state shows it as failed beside the channel's others, never hides it or
// leaves it "sending".
TEST_F(Outbox, AStoredMessageTheStateCouldNotFollowShowsAsFailed) {
  struct Case {
    const char* name;
    bool refused_send;  // else the enqueue's hydration fails
    std::vector<StoreOp> failing;
  };
  for (const Case& c :
       {Case{"hydration after the enqueue", false, {StoreOp::list_channels}},
        Case{"the refused send's failed mark", true, {StoreOp::upsert_message}},
        // A failing store fails its reads too: the state still shows it, with the read position it had.
        Case{"hydration, and every read position", false, {StoreOp::list_channels, StoreOp::last_read}},
        Case{"the failed mark, and every read position", true, {StoreOp::upsert_message, StoreOp::last_read}}}) {
    SCOPED_TRACE(c.name);
    reset();
    add_channels_holding({message("c0", "other", 2), message("c1", "earlier", 5)});
    run.ok(store->set_last_read("c1", 5));
    // This hydration gives the state c1's read position of 5 while the store still answers. The
    // cases in which last_read fails rely on it, as they cannot read the position later.
    run.ok(engine->hydrate());
    if (c.refused_send) run.ok(engine->enqueue_message("c1", Draft{"hello", {}, {}, {}, {}}));
    for (StoreOp op : c.failing) store->fail(op, "database or disk is full");
    if (c.refused_send) {
      transport->sends().push(fail(CoreError::Transport, "HTTP status 503"));
      // Here the flush does return an error, unlike after a failed send alone, because the outcome
      // could not be written to the store.
      ASSERT_TRUE(run.error(engine->flush()));
    } else {
      ASSERT_TRUE(run.error(engine->enqueue_message("c1", Draft{"hello", {}, {}, {}, {}})));
    }
    store->clear_failures();
    const std::vector<Message> held = stored("c1");
    ASSERT_EQ(client_ids(held).back(), "desktop-7-99:1");
    EXPECT_EQ(held.back().status, MessageStatus::sending) << "the store kept it unsent";
    EXPECT_EQ(client_ids(snapshot().messages), (std::vector<std::string>{"other", "earlier", "desktop-7-99:1"}));
    EXPECT_EQ(snapshot().messages.back().status, MessageStatus::failed);
    EXPECT_EQ(snapshot().messages.back().body, "hello");
    // c0's only message lies above its read position and counts as 1 although its seq is 2: unread
    // counts messages, not the distance in seqs.
    EXPECT_EQ(snapshot().unread, (std::map<std::string, std::int64_t>{{"c0", 1}})) << "c1 is read up to 5";

    run.ok(engine->hydrate_changes());  // the next hydration shows the store's row again
    EXPECT_EQ(snapshot().messages.back().status, MessageStatus::sending);
  }
}

// A server that comes back mid-flush never gets a channel's later message before an earlier
// one: after a refused send the channel's others wait for the next flush; other channels go on.
TEST_F(Outbox, AChannelsMessagesGoOutInTheOrderTheyWereWritten) {
  add_channel("c1");
  add_channel("c2");
  for (const char* body : {"one", "two", "three"}) run.ok(engine->enqueue_message("c1", Draft{body, {}, {}, {}, {}}));
  run.ok(engine->enqueue_message("c2", Draft{"other", {}, {}, {}, {}}));
  // The ids run on over both channels: c1 has 1 to 3 and c2 has 4. The 503 answers message 1,
  // messages 2 and 3 are passed over untried, and the second reply meets message 4. If c1 were not
  // held back, message 2 would get c2's reply.
  transport->sends().push(fail(CoreError::Transport, "HTTP status 503"));
  transport->sends().push(server_message("c2", "desktop-7-99:4", 1));
  run.ok(engine->flush());
  std::vector<std::string> posted;
  for (const TransportCall& call : transport->calls_of(TransportCall::send_message)) {
    posted.push_back(call.request->body);
  }
  EXPECT_EQ(posted, (std::vector<std::string>{"one", "other"}));
  EXPECT_EQ(stored("c1")[0].status, MessageStatus::failed);
  EXPECT_EQ(stored("c1")[1].status, MessageStatus::sending);

  transport->sends().push(server_message("c1", "desktop-7-99:1", 1));
  transport->sends().push(server_message("c1", "desktop-7-99:2", 2));
  transport->sends().push(server_message("c1", "desktop-7-99:3", 3));
  run.ok(engine->flush());
  posted.clear();
  for (const TransportCall& call : transport->calls_of(TransportCall::send_message)) {
    posted.push_back(call.request->body);
  }
  EXPECT_EQ(posted, (std::vector<std::string>{"one", "other", "one", "two", "three"}));
  for (const Message& message : stored("c1")) EXPECT_EQ(message.status, MessageStatus::sent);
}

// A message the server refuses for good is refused at every flush: it is marked failed and the
// channel's later messages go on behind it. A failure that may clear holds them back.
TEST_F(Outbox, ARefusedMessageDoesNotHoldBackTheChannelsLaterOnes) {
  struct Case {
    const char* name;
    CoreError failure;
    bool later_go_on;
  };
  // The choice is not simply 4xx against 5xx: 408 is a timeout and 429 a rate limit, both of which
  // may clear, so they hold the channel back like a server error. A failure with no status at all
  // is treated the same way.
  const Case cases[] = {
      {"400", CoreError::of_status(400, "HTTP status 400"), true},
      {"403", CoreError::of_status(403, "HTTP status 403"), true},
      {"413", CoreError::of_status(413, "HTTP status 413"), true},
      {"422", CoreError::of_status(422, "HTTP status 422"), true},
      {"408", CoreError::of_status(408, "HTTP status 408"), false},
      {"429", CoreError::of_status(429, "HTTP status 429"), false},
      {"500", CoreError::of_status(500, "HTTP status 500"), false},
      {"503", CoreError::of_status(503, "HTTP status 503"), false},
      {"no answer", CoreError(CoreError::Transport, "error sending request"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    const std::string id = "c1";
    add_channel(id);
    std::vector<std::string> ids;
    for (const char* body : {"one", "two", "three"}) {
      ids.push_back(run.ok(engine->enqueue_message(id, Draft{body, {}, {}, {}, {}})));
    }
    transport->sends().push(Unexpected<CoreError>(c.failure));
    // Replies for the later messages are queued in every case. When the channel is held back they
    // are not taken, and reset() starts the next case without them.
    transport->sends().push(server_message(id, ids[1], 1));
    transport->sends().push(server_message(id, ids[2], 2));
    run.ok(engine->flush());
    std::vector<std::string> posted;
    for (const TransportCall& call : transport->calls_of(TransportCall::send_message)) {
      posted.push_back(call.request->body);
    }
    const std::vector<Message> messages = stored(id);
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].status, MessageStatus::failed);
    if (c.later_go_on) {
      EXPECT_EQ(posted, (std::vector<std::string>{"one", "two", "three"}));
      EXPECT_EQ(messages[1].status, MessageStatus::sent);
      EXPECT_EQ(messages[2].status, MessageStatus::sent);
    } else {
      EXPECT_EQ(posted, std::vector<std::string>{"one"});
      EXPECT_EQ(messages[1].status, MessageStatus::sending);
      EXPECT_EQ(messages[2].status, MessageStatus::sending);
    }
  }
}

TEST_F(Outbox, AFailedSendNeverOverwritesACopyStoredMeanwhile) {
  add_channel("c1");
  run.ok(engine->enqueue_message("c1", Draft{"hello", {}, {}, {}, {}}));
  LocalTaskSet tasks(scheduler);
  LocalTask<Result<void>> flush = tasks.spawn(engine->flush());
  // Runs until the flush waits for its reply, so what follows happens between the post and its
  // outcome.
  scheduler.run();
  ASSERT_EQ(transport->sends().waiting(), 1u);
  // While the send is under way its echo stores the server's copy.
  add_message(message_from_server(server_message("c1", "desktop-7-99:1", 12)));
  // The message did arrive although its request failed. The flush has to look at the row again
  // before marking it: writing its earlier copy back would turn a sent message into a failed one
  // and post it once more.
  transport->sends().push(fail(CoreError::Transport, "request or response body error"));
  scheduler.run();
  ASSERT_TRUE(flush.done());
  EXPECT_TRUE(flush.result());
  ASSERT_EQ(stored("c1").size(), 1u);
  EXPECT_EQ(stored("c1")[0].status, MessageStatus::sent);
  EXPECT_EQ(stored("c1")[0].seq, 12);
}

TEST_F(Outbox, AFailedSendKeepsWhatOtherStepsChangedMeanwhile) {
  add_channel("c1");
  run.ok(engine->enqueue_message("c1", Draft{"photo", {}, {}, {"a1"}, {}}));
  LocalTaskSet tasks(scheduler);
  LocalTask<Result<void>> flush = tasks.spawn(engine->flush());
  scheduler.run();
  Message processed = stored("c1")[0];
  processed.attachments[0].status = "ready";  // as an attachment update would leave it
  add_message(processed);
  // Only the status may change, in the row as it now stands. Writing back the copy read before the
  // post would return the attachment from ready to uploading.
  transport->sends().push(fail(CoreError::Transport, "error sending request"));
  scheduler.run();
  ASSERT_TRUE(flush.done());
  EXPECT_EQ(stored("c1")[0].status, MessageStatus::failed);
  EXPECT_EQ(stored("c1")[0].attachments[0].status, "ready");
}

TEST_F(Outbox, OneFlushAtATimeSoNothingIsPostedTwiceAtOnce) {
  add_channel("c1");
  run.ok(engine->enqueue_message("c1", Draft{"one", {}, {}, {}, {}}));
  run.ok(engine->enqueue_message("c1", Draft{"two", {}, {}, {}, {}}));
  LocalTaskSet tasks(scheduler);
  // The first task holds the flush while it waits for the reply to message 1. The second has to
  // read the pending rows once it gets its turn; a list read earlier would still name both
  // messages and post them again.
  LocalTask<Result<void>> periodic = tasks.spawn(engine->flush());
  LocalTask<Result<void>> command = tasks.spawn(engine->flush());
  scheduler.run();
  EXPECT_EQ(transport->calls_of(TransportCall::send_message).size(), 1u) << "the second flush waits";

  transport->sends().push(server_message("c1", "desktop-7-99:1", 1));
  scheduler.run();
  transport->sends().push(server_message("c1", "desktop-7-99:2", 2));
  scheduler.run();
  ASSERT_TRUE(periodic.done());
  ASSERT_TRUE(command.done());
  EXPECT_TRUE(periodic.result());
  EXPECT_TRUE(command.result());
  const std::vector<TransportCall> sends = transport->calls_of(TransportCall::send_message);
  ASSERT_EQ(sends.size(), 2u) << "the second pass found nothing pending";
  EXPECT_EQ(sends[0].request->client_msg_id, "desktop-7-99:1");
  EXPECT_EQ(sends[1].request->client_msg_id, "desktop-7-99:2");
}

TEST_F(Outbox, AnAbortedFlushLetsTheNextOneRun) {
  add_channel("c1");
  run.ok(engine->enqueue_message("c1", Draft{"one", {}, {}, {}, {}}));
  LocalTaskSet tasks(scheduler);
  LocalTask<Result<void>> periodic = tasks.spawn(engine->flush());
  scheduler.run();
  // Aborting has to give up two things: the turn to flush, or the next flush would wait forever,
  // and the wait for a reply, or the reply pushed below could go to a task that is gone.
  periodic.abort();
  EXPECT_EQ(transport->sends().waiting(), 0u);
  transport->sends().push(server_message("c1", "desktop-7-99:1", 1));
  run.ok(engine->flush());
  EXPECT_EQ(stored("c1")[0].status, MessageStatus::sent);
}

TEST_F(Outbox, AMessageEnqueuedDuringAFlushWaitsForTheNext) {
  add_channel("c1");
  run.ok(engine->enqueue_message("c1", Draft{"one", {}, {}, {}, {}}));
  LocalTaskSet tasks(scheduler);
  LocalTask<Result<void>> flush = tasks.spawn(engine->flush());
  scheduler.run();
  // The enqueue ends while the flush is still waiting, so it does not need the flush's turn. The
  // flush works through the rows it read at its start, which held only message 1.
  EXPECT_EQ(run.ok(engine->enqueue_message("c1", Draft{"two", {}, {}, {}, {}})), "desktop-7-99:2");
  transport->sends().push(server_message("c1", "desktop-7-99:1", 1));
  scheduler.run();
  ASSERT_TRUE(flush.done());
  EXPECT_EQ(transport->calls_of(TransportCall::send_message).size(), 1u);
  EXPECT_EQ(stored("c1")[1].status, MessageStatus::sending);
  transport->sends().push(server_message("c1", "desktop-7-99:2", 2));
  run.ok(engine->flush());
  EXPECT_EQ(stored("c1")[1].status, MessageStatus::sent);
}

TEST_F(Outbox, StoreFailuresEndTheFlushAtOnce) {
  add_channel("a");
  add_channel("b");
  add_message(message("a", "p-a", 0));
  add_message(message("b", "p-b", 0));
  // The third argument limits the failure to channel a. The post itself succeeds and it is the
  // writing of the server's copy that fails, which ends the flush, whereas a failed send would
  // have let channel b go on.
  store->fail(StoreOp::upsert_message, "disk full", "a");
  transport->sends().push(server_message("a", "p-a", 1));
  std::optional<CoreError> error = run.error(engine->flush());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->text(), "storage error: disk full");
  EXPECT_EQ(transport->calls_of(TransportCall::send_message).size(), 1u) << "channel b is not flushed";
  EXPECT_FALSE(published());
}

TEST(MessageFromServer, TakesEveryFieldOverAsSent) {
  ServerMessage server = EngineTest::server_message("c1", "k", 5);
  server.edited_at = Timestamp{2024, 1, 6, 0, 0, 0, 0};
  server.reply_to = ReplyPreview{"m0", std::nullopt, "x", true};
  server.forwarded_from = ForwardOrigin{"m9", "u2", "Ann", std::nullopt};
  server.attachments = {new_uploading_attachment("a1")};
  const Message message = message_from_server(server);
  EXPECT_EQ(message.id, server.id);
  EXPECT_EQ(message.channel_id, "c1");
  EXPECT_EQ(message.author_id, server.author_id);
  EXPECT_EQ(message.client_msg_id, "k");
  EXPECT_EQ(message.seq, 5);
  EXPECT_EQ(message.body, server.body);
  // Whatever comes from the server counts as sent, even with an attachment that is still
  // uploading.
  EXPECT_EQ(message.status, MessageStatus::sent);
  EXPECT_EQ(message.created_at, server.created_at);
  EXPECT_EQ(message.edited_at, server.edited_at);
  EXPECT_FALSE(message.deleted_at);
  EXPECT_EQ(message.reply_to, server.reply_to);
  EXPECT_EQ(message.forwarded_from, server.forwarded_from);
  EXPECT_EQ(message.attachments, server.attachments);
  EXPECT_FALSE(message.sticker_id);
}

}  // namespace
}  // namespace quelt::core::testing
