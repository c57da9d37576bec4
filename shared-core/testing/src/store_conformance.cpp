// The table of MessageStore behaviours. Compiled into every test program that instantiates
// the suite, so its cases register there.
#include <quelt/testing/store_conformance.hpp>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <quelt/testing/manual_scheduler.hpp>

namespace quelt::core::testing {

namespace {

// Sets no status, id or seq. The cases rely on the default status being something other than sent,
// as load_unsent must return these messages.
Message pending(std::string channel_id, std::string client_msg_id, std::string body) {
  Message m;
  m.channel_id = std::move(channel_id);
  m.author_id = "u1";
  m.client_msg_id = std::move(client_msg_id);
  m.body = std::move(body);
  return m;
}

Message sent(std::string channel_id, std::string client_msg_id, std::int64_t seq) {
  Message m = pending(std::move(channel_id), std::move(client_msg_id), "body " + std::to_string(seq));
  // Read from m because the client_msg_id parameter has already been moved from. For "s5" this
  // gives "srv-s5".
  m.id = "srv-" + m.client_msg_id;
  m.seq = seq;
  m.status = MessageStatus::sent;
  m.created_at = Timestamp{2024, 1, 5, 10, 0, 0, 0};
  return m;
}

// Every field set, with times of each fraction length and attachments of every shape.
Message full_message() {
  Message m = sent("c1", "desktop-1:1", 42);
  // A non-ASCII letter, quotes and a newline show up faults in encoding or escaping.
  m.body = "héllo, \"world\"\n";
  m.status = MessageStatus::failed;
  // The last number is nanoseconds: 120000000 is .12, 123456000 is .123456, and 123456789 needs
  // all nine digits.
  m.created_at = Timestamp{2024, 1, 5, 10, 0, 0, 120000000};
  m.edited_at = Timestamp{2024, 1, 5, 10, 1, 2, 123456000};
  // Second 60 is a leap second, which a store that normalises times would change.
  m.deleted_at = Timestamp{1999, 12, 31, 23, 59, 60, 123456789};
  m.reply_to = ReplyPreview{"m0", std::nullopt, "quoted", true};
  m.forwarded_from = ForwardOrigin{"m9", "u2", "Ann", Timestamp{2023, 6, 1, 0, 0, 0, 5000000}};
  // Between them the two attachments have each optional field once set and once absent, so a store
  // can neither lose a value nor invent one unnoticed.
  Attachment image{"a1", "image", "ready",      "cat.png",    "image/png", 2048,
                   640,  480,     std::nullopt, std::nullopt, "thumb-a1",  std::nullopt};
  // The bytes 0, 128 and 255 catch a store that ends data at a zero byte or treats it as text.
  Attachment voice{"a2",         "voice",      "failed",     "note.ogg", "audio/ogg",
                   99,           std::nullopt, std::nullopt, 1500,       std::vector<std::uint8_t>{0, 128, 255},
                   std::nullopt, "too long"};
  m.attachments = {image, voice};
  m.sticker_id = "st-1";
  return m;
}

std::vector<std::string> client_ids(const std::vector<Message>& messages) {
  std::vector<std::string> out;
  for (const Message& m : messages) out.push_back(m.client_msg_id);
  return out;
}

std::vector<std::string> channel_ids(const std::vector<Channel>& channels) {
  std::vector<std::string> out;
  for (const Channel& c : channels) out.push_back(c.id);
  return out;
}

void positions_start_at_zero_and_move_apart(MessageStore& store, ResultRunner& run) {
  // A channel that was never written reads as 0, not as an error.
  EXPECT_EQ(run.ok(store.last_seq("c1")), 0);
  EXPECT_EQ(run.ok(store.last_read("c1")), 0);
  run.ok(store.set_last_read("c1", 7));
  EXPECT_EQ(run.ok(store.last_seq("c1")), 0);
  EXPECT_EQ(run.ok(store.last_read("c1")), 7);
  // Here last_seq is the first thing written for the channel, and last_read must still read as 0.
  run.ok(store.set_last_seq("c2", 30));
  EXPECT_EQ(run.ok(store.last_read("c2")), 0);
  run.ok(store.set_last_seq("c1", 12));
  EXPECT_EQ(run.ok(store.last_read("c1")), 7) << "writing last_seq keeps last_read";
  EXPECT_EQ(run.ok(store.last_seq("c1")), 12);
}

void setters_lower_as_well_as_raise(MessageStore& store, ResultRunner& run) {
  run.ok(store.set_last_seq("c1", 100));
  run.ok(store.set_last_seq("c1", 40));
  EXPECT_EQ(run.ok(store.last_seq("c1")), 40);
  run.ok(store.set_last_read("c1", 100));
  // A position is stored as given, even below zero; the store applies no minimum.
  run.ok(store.set_last_read("c1", -5));
  EXPECT_EQ(run.ok(store.last_read("c1")), -5);
  // The largest value catches a store that passes numbers through 32 bits or a double, which
  // cannot hold it exactly.
  run.ok(store.set_last_seq("c1", INT64_MAX));
  EXPECT_EQ(run.ok(store.last_seq("c1")), INT64_MAX);
}

void channels_are_listed_in_byte_order_and_replaced_whole(MessageStore& store, ResultRunner& run) {
  // Inserted out of order. By bytes "B" (0x42) comes before "a" (0x61), "a" before the longer ids
  // it starts, and "a1" before "ab"; a case-insensitive order would differ.
  for (const char* id : {"b", "a", "B", "ab", "a1"}) run.ok(store.upsert_channel(Channel{id, "w1", id, "public"}));
  EXPECT_EQ(channel_ids(run.ok(store.list_channels())), (std::vector<std::string>{"B", "a", "a1", "ab", "b"}));
  run.ok(store.upsert_channel(Channel{"a", "", "renamed", "direct"}));
  std::vector<Channel> channels = run.ok(store.list_channels());
  // Still five, as the second write of "a" replaces a channel and adds none. "a" is at index 1,
  // after "B".
  ASSERT_EQ(channels.size(), 5u);
  EXPECT_EQ(channels[1], (Channel{"a", "", "renamed", "direct"}));
}

void empty_store_lists_nothing(MessageStore& store, ResultRunner& run) {
  EXPECT_TRUE(run.ok(store.list_channels()).empty());
  EXPECT_TRUE(run.ok(store.load_messages("c1")).empty());
  // Clearing a channel that holds nothing is not an error.
  run.ok(store.clear_channel("c1"));
}

void every_field_reads_back(MessageStore& store, ResultRunner& run) {
  const Message m = full_message();
  run.ok(store.upsert_message(m));
  std::vector<Message> loaded = run.ok(store.load_messages("c1"));
  // Stops the case here when the count is wrong, so that the index below stays in range.
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0], m);
}

void upsert_replaces_every_field_in_the_first_place(MessageStore& store, ResultRunner& run) {
  run.ok(store.upsert_message(full_message()));
  // A second message is stored before the replacement, so a store that deletes and inserts again
  // would move the first one to the end and be caught.
  run.ok(store.upsert_message(sent("c1", "later", 50)));
  Message replaced = pending("c1", "desktop-1:1", "second");
  run.ok(store.upsert_message(replaced));
  std::vector<Message> loaded = run.ok(store.load_messages("c1"));
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[0], replaced) << "absent optional fields clear the stored ones";
  EXPECT_EQ(loaded[1].client_msg_id, "later");
}

void messages_keep_the_order_of_first_storage(MessageStore& store, ResultRunner& run) {
  run.ok(store.upsert_message(pending("c1", "p1", "pending")));
  // Seq 5 goes in before seq 3, so a store that sorts by seq fails this case.
  run.ok(store.upsert_message(sent("c1", "s5", 5)));
  run.ok(store.upsert_message(sent("c1", "s3", 3)));
  run.ok(store.upsert_message(sent("c1", "p1", 9)));  // the server's copy of the pending one
  std::vector<Message> loaded = run.ok(store.load_messages("c1"));
  EXPECT_EQ(client_ids(loaded), (std::vector<std::string>{"p1", "s5", "s3"}));
  ASSERT_EQ(loaded.size(), 3u);
  EXPECT_EQ(loaded[0].seq, 9);
  EXPECT_EQ(loaded[0].status, MessageStatus::sent);
}

void keys_are_per_channel(MessageStore& store, ResultRunner& run) {
  // The same client_msg_id in two channels must make two messages, not one overwriting the other.
  run.ok(store.upsert_message(sent("c1", "x", 1)));
  run.ok(store.upsert_message(sent("c2", "x", 2)));
  EXPECT_EQ(run.ok(store.load_messages("c1")).at(0).seq, 1);
  EXPECT_EQ(run.ok(store.load_messages("c2")).at(0).seq, 2);
  EXPECT_TRUE(run.ok(store.load_messages("c3")).empty());
}

void clearing_removes_messages_only(MessageStore& store, ResultRunner& run) {
  // The channel, both positions and another channel's message are set up first, because each of
  // them must survive the clearing.
  run.ok(store.upsert_channel(Channel{"c1", "w1", "general", "public"}));
  run.ok(store.set_last_seq("c1", 10));
  run.ok(store.set_last_read("c1", 4));
  Message failed = pending("c1", "f", "failed one");
  failed.status = MessageStatus::failed;
  run.ok(store.upsert_message(sent("c1", "a", 1)));
  run.ok(store.upsert_message(failed));
  run.ok(store.upsert_message(sent("c2", "other", 1)));
  run.ok(store.clear_channel("c1"));
  EXPECT_TRUE(run.ok(store.load_messages("c1")).empty());
  EXPECT_EQ(run.ok(store.load_messages("c2")).size(), 1u);
  EXPECT_EQ(run.ok(store.list_channels()).size(), 1u);
  EXPECT_EQ(run.ok(store.last_seq("c1")), 10);
  EXPECT_EQ(run.ok(store.last_read("c1")), 4);
  // The channel starts its order afresh.
  run.ok(store.upsert_message(sent("c1", "n2", 2)));
  // "a" was stored before the clearing. If its old place had been remembered, it would come before
  // "n2".
  run.ok(store.upsert_message(sent("c1", "a", 1)));
  EXPECT_EQ(client_ids(run.ok(store.load_messages("c1"))), (std::vector<std::string>{"n2", "a"}));
}

// A page in one write ends as the same upserts one after the other would: a key met twice
// keeps its first place and its last fields, an existing key keeps the stored place.
void a_batch_stores_as_its_upserts_in_order_would(MessageStore& store, ResultRunner& run) {
  run.ok(store.upsert_message(pending("c1", "p1", "pending")));
  run.ok(store.upsert_message(sent("c2", "x", 1)));
  // Channel c1 already holds p1. The batch adds s5 in second place, overwrites p1 where it stands,
  // adds s6 third, then overwrites s5 where it stands. That leaves p1, s5, s6, with p1 from
  // batch[1] and s5 from batch[4]. The message for c2 in the middle must not disturb this.
  const std::vector<Message> batch = {sent("c1", "s5", 5), sent("c1", "p1", 9), sent("c2", "y", 2),
                                      sent("c1", "s6", 6), pending("c1", "s5", "edited")};
  run.ok(store.upsert_messages(batch));
  std::vector<Message> c1 = run.ok(store.load_messages("c1"));
  EXPECT_EQ(client_ids(c1), (std::vector<std::string>{"p1", "s5", "s6"}));
  ASSERT_EQ(c1.size(), 3u);
  EXPECT_EQ(c1[0], batch[1]);
  EXPECT_EQ(c1[1], batch[4]);
  EXPECT_EQ(client_ids(run.ok(store.load_messages("c2"))), (std::vector<std::string>{"x", "y"}));
  // An empty batch succeeds and changes nothing.
  run.ok(store.upsert_messages({}));
  EXPECT_EQ(run.ok(store.load_messages("c1")).size(), 3u);
}

// The window path's write: the window first, then what the channel must not lose, in stored
// order; a message the window brings replaces the stored one.
void a_replaced_channel_holds_its_window_then_what_it_kept(MessageStore& store, ResultRunner& run) {
  run.ok(store.set_last_seq("c1", 2));
  Message failed = pending("c1", "f1", "failed one");
  failed.status = MessageStatus::failed;
  // In c1, with head 4, s1 goes because it is sent and not above the head, s5 stays because 5 is
  // above it, and p1 and f1 stay because they are unsent. e1 is pending here but comes back in the
  // window.
  for (const Message& m : {sent("c1", "s1", 1), pending("c1", "p1", "pending"), sent("c1", "s5", 5), failed,
                           pending("c1", "e1", "echoed"), sent("c2", "other", 1)}) {
    run.ok(store.upsert_message(m));
  }
  // e1 has the lowest seq but stands last, so the expected order shows that the window is stored
  // as given and not sorted.
  const std::vector<Message> window = {sent("c1", "w3", 3), sent("c1", "w4", 4), sent("c1", "e1", 2)};
  run.ok(store.replace_channel("c1", window, 4));
  std::vector<Message> c1 = run.ok(store.load_messages("c1"));
  EXPECT_EQ(client_ids(c1), (std::vector<std::string>{"w3", "w4", "e1", "p1", "s5", "f1"}));
  ASSERT_EQ(c1.size(), 6u);
  EXPECT_EQ(c1[2], window[2]) << "the window's copy replaces the pending one";
  EXPECT_EQ(c1[5], failed);
  EXPECT_EQ(run.ok(store.load_messages("c2")).size(), 1u);
  EXPECT_EQ(run.ok(store.last_seq("c1")), 2) << "positions are the engine's to move";

  // With head 5 and no window, the sent messages w3, w4, e1 and s5 all go, and only the unsent p1
  // and f1 remain.
  run.ok(store.replace_channel("c1", {}, 5));
  EXPECT_EQ(client_ids(run.ok(store.load_messages("c1"))), (std::vector<std::string>{"p1", "f1"}));
  // Replacing also works for a channel that has no messages yet.
  run.ok(store.replace_channel("c3", std::vector{sent("c3", "n1", 1)}, 1));
  EXPECT_EQ(client_ids(run.ok(store.load_messages("c3"))), std::vector<std::string>{"n1"});
}

void messages_of_unknown_channels_are_kept(MessageStore& store, ResultRunner& run) {
  run.ok(store.upsert_message(pending("nowhere", "p", "orphan")));
  EXPECT_EQ(run.ok(store.load_messages("nowhere")).size(), 1u);
  // Storing a message must not create its channel as a side effect.
  EXPECT_TRUE(run.ok(store.list_channels()).empty());
}

// The outbox as it changes: a message leaves it when it is stored as sent, and comes back as failed.
void unsent_messages_are_read_in_stored_order(MessageStore& store, ResultRunner& run) {
  // full_message already has the status failed, so it belongs among the unsent ones with all its
  // fields set.
  Message failed = full_message();
  failed.client_msg_id = "f1";
  run.ok(store.upsert_messages(std::vector{pending("c1", "p1", "one"), sent("c1", "s1", 1), failed,
                                           pending("c2", "p2", "other channel"), pending("c1", "p3", "three")}));
  EXPECT_EQ(client_ids(run.ok(store.load_unsent("c1"))), (std::vector<std::string>{"p1", "f1", "p3"}));
  EXPECT_EQ(run.ok(store.load_unsent("c1"))[1], failed) << "every field";
  // Storing p1 as sent takes it out of the unsent list, but it keeps its place among the channel's
  // messages.
  run.ok(store.upsert_message(sent("c1", "p1", 2)));
  EXPECT_EQ(client_ids(run.ok(store.load_unsent("c1"))), (std::vector<std::string>{"f1", "p3"}));
  Message refused = pending("c1", "p1", "one");
  refused.status = MessageStatus::failed;
  // The same key with status failed makes p1 unsent again. It comes first, not last, because its
  // place was never given up.
  run.ok(store.upsert_message(refused));
  EXPECT_EQ(client_ids(run.ok(store.load_unsent("c1"))), (std::vector<std::string>{"p1", "f1", "p3"}))
      << "back in its first place";
  EXPECT_TRUE(run.ok(store.load_unsent("c3")).empty());
}

}  // namespace

// Pairs the opener with each behaviour, giving one test case per pair. A new behaviour runs only
// once it is added to this table.
std::vector<StoreCase> store_cases(StoreOpener open) {
  // The names become test names, so they must be unique and use only characters that GoogleTest
  // accepts.
  const StoreBehaviour behaviours[] = {
      {"PositionsStartAtZeroAndMoveApart", positions_start_at_zero_and_move_apart},
      {"SettersLowerAsWellAsRaise", setters_lower_as_well_as_raise},
      {"ChannelsAreListedInByteOrderAndReplacedWhole", channels_are_listed_in_byte_order_and_replaced_whole},
      {"EmptyStoreListsNothing", empty_store_lists_nothing},
      {"EveryFieldReadsBack", every_field_reads_back},
      {"UpsertReplacesEveryFieldInTheFirstPlace", upsert_replaces_every_field_in_the_first_place},
      {"MessagesKeepTheOrderOfFirstStorage", messages_keep_the_order_of_first_storage},
      {"KeysArePerChannel", keys_are_per_channel},
      {"ClearingRemovesMessagesOnly", clearing_removes_messages_only},
      {"MessagesOfUnknownChannelsAreKept", messages_of_unknown_channels_are_kept},
      {"ABatchStoresAsItsUpsertsInOrderWould", a_batch_stores_as_its_upserts_in_order_would},
      {"AReplacedChannelHoldsItsWindowThenWhatItKept", a_replaced_channel_holds_its_window_then_what_it_kept},
      {"UnsentMessagesAreReadInStoredOrder", unsent_messages_are_read_in_stored_order},
  };
  std::vector<StoreCase> cases;
  for (const StoreBehaviour& behaviour : behaviours) cases.push_back(StoreCase{open, behaviour});
  return cases;
}

std::string store_case_name(const ::testing::TestParamInfo<StoreCase>& info) { return info.param.behaviour.name; }

// GoogleTest finds this by argument-dependent lookup and prints the behaviour's name for a
// parameter, where it would otherwise show raw bytes.
void PrintTo(const StoreCase& store_case, std::ostream* out) { *out << store_case.behaviour.name; }

TEST_P(MessageStoreConformance, Behaves) {
  // The opener is called once per test. Many cases expect an empty store, so it must return one
  // that holds no data from earlier tests.
  std::unique_ptr<MessageStore> store = GetParam().open();
  // Ends the test before a null store would be dereferenced below.
  ASSERT_NE(store, nullptr);
  // Declared before the runner that uses it, so it is destroyed after it.
  ManualScheduler scheduler;
  ResultRunner runner(scheduler);
  GetParam().behaviour.check(*store, runner);
}

}  // namespace quelt::core::testing
