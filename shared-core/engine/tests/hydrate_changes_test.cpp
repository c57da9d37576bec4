// Hydration after a step takes in only what the step wrote. Random runs of steps, some failing
// in the store, check after every publication that the published snapshot is exactly what a
// full hydration of the same store publishes; a table of steps checks that none of them reads
// a held channel's messages again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <quelt/testing/run_task.hpp>
#include <quelt/testing/store_view.hpp>
#include "engine_fixture.hpp"

namespace quelt::core::testing {
namespace {

// Drives one engine through random steps and can say what its snapshot must then be. The
// generators below read the store first, so that the events and scripted server answers they build
// fit what is stored, and then hand the engine's task to `step`. Channels come from a pool wider
// than the stored list, so steps also touch channels the engine does not list yet.
class RandomSteps : public EngineTest {
 protected:
  // "c9" has messages before it is a stored channel.
  const std::vector<std::string> channel_pool = {"c1", "c2", "c3", "c4", "c9"};

  // Gives an index from 0 to n - 1. `n` must be at least 1: for 0 the subtraction wraps to the
  // largest size, so callers return early on an empty list.
  std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); }
  bool chance(double p) { return std::bernoulli_distribution(p)(random); }
  const std::string& any_channel() { return channel_pool[pick(channel_pool.size())]; }

  std::vector<Channel> stored_channels() { return run.ok(store->list_channels()); }
  // Draws from the channels in the store, unlike `any_channel`, which may name one that was never
  // added. Empty when the store has no channels.
  std::optional<std::string> known_channel() {
    std::vector<Channel> channels = stored_channels();
    if (channels.empty()) return std::nullopt;
    return channels[pick(channels.size())].id;
  }
  // Takes the larger of the channel's recorded last seq and the seqs of its messages, so that one
  // more than the result is new by both measures.
  std::int64_t highest_seq(const std::string& channel_id) {
    std::int64_t highest = run.ok(store->last_seq(channel_id));
    for (const Message& m : stored(channel_id)) highest = std::max(highest, m.seq);
    return highest;
  }
  // Looks through the whole pool rather than the stored channels, so a message of "c9" can be
  // chosen before that channel is listed.
  std::optional<Message> any_stored_message() {
    std::vector<Message> all;
    for (const std::string& id : channel_pool) {
      for (Message& m : stored(id)) all.push_back(std::move(m));
    }
    if (all.empty()) return std::nullopt;
    return all[pick(all.size())];
  }

  // The step's task run to its end, which may be a failure: with `failing_read` set, one kind
  // of the store's reads fails for one channel while it runs.
  template <typename T>
  void step(Task<Result<T>> task) {
    // The channel is drawn anew for each task and need not be one the task reads, so a step with a
    // failure armed may still succeed.
    if (failing_read) store->fail(*failing_read, "disk I/O error", any_channel());
    std::optional<Result<T>> done = run_task(scheduler, std::move(task));
    store->clear_failures();
    // A failed assertion returns from `step` alone. Callers that go on afterwards have to look at
    // HasFatalFailure themselves.
    ASSERT_TRUE(done) << "the step did not complete";
    // The flag is set here and not cleared on success, so one failed task marks the whole random
    // step, even if later tasks in it succeed.
    if (!*done) step_failed = true;
  }

  void enqueue() {
    Draft draft;
    draft.body = "draft " + std::to_string(++counter);
    if (chance(0.3)) draft.attachment_ids.push_back("a" + std::to_string(counter));
    step(engine->enqueue_message(any_channel(), std::move(draft)));
  }

  // Builds a message one or two past the highest seq, so some leave a gap. With 5 as the highest,
  // the seq is 6 or 7 and the key "k6" or "k7". The key is made before the seq may be lowered, so
  // "k7" can arrive with seq 5, next to another message that has it.
  RealtimeEvent realtime_message_event() {
    const std::string& channel_id = any_channel();
    auto event = std::make_unique<MessageEvent>();
    event->channel_id = channel_id;
    event->seq = highest_seq(channel_id) + 1 + static_cast<std::int64_t>(pick(2));
    event->client_msg_id = "k" + std::to_string(event->seq);
    // A server may repeat a seq, or give none: equal keys keep the order first stored.
    if (chance(0.1)) event->seq = chance(0.5) ? 0 : std::max<std::int64_t>(1, event->seq - 2);
    event->id = "srv-" + channel_id + "-" + std::to_string(event->seq) + "-" + std::to_string(counter);
    event->author_id = "u2";
    // The echo of one of our own sends replaces its local copy.
    for (const Message& m : stored(channel_id)) {
      // Each unsent message of the channel gets its own coin toss, and a later hit overwrites an
      // earlier one, so the event echoes one local message at most.
      if (m.status != MessageStatus::sent && chance(0.5)) event->client_msg_id = m.client_msg_id;
    }
    event->body = "live " + std::to_string(++counter);
    event->created_at = Timestamp{2024, 1, 5, 10, 0, 0, 0};
    return RealtimeEvent{RealtimeEvent::Message{std::move(event)}};
  }
  void realtime_message() { step(engine->apply_event(realtime_message_event())); }

  // Frames that arrived together, published once: stored one by one as the host does, or
  // as one run as the browser build does.
  void run_of_frames() {
    // Two to six frames, all built before the first is stored. Frames of one channel therefore
    // start from the same highest seq: with 5 stored, two of them may both be seq 6 with key "k6"
    // but carry different ids and bodies.
    const std::size_t count = 2 + pick(5);
    std::vector<RealtimeEvent> frames;
    for (std::size_t i = 0; i < count; ++i) {
      if (chance(0.2)) {
        RealtimeEvent::Reaction reaction;
        reaction.channel_id = any_channel();
        frames.push_back(RealtimeEvent{std::move(reaction)});
      } else {
        frames.push_back(realtime_message_event());
      }
    }
    if (chance(0.5)) {
      // Goes past `step`, so no read failure is armed while the run is stored. One drawn for this
      // step takes effect in the hydration below.
      std::optional<Result<bool>> changed = run_task(scheduler, engine->store_events(std::move(frames)));
      ASSERT_TRUE(changed);
    } else {
      for (RealtimeEvent& frame : frames) {
        step(engine->store_event(std::move(frame)));
        // Without this check the loop would go on storing frames after a task that never
        // completed.
        if (HasFatalFailure()) return;
      }
    }
    step(engine->hydrate_changes());
  }

  // Aims at a stored message that has a server id, since the event names its target by that id.
  // Local messages without one end the step with nothing done. The event's seq is one past the
  // channel's highest.
  void edit_or_delete() {
    std::optional<Message> target = any_stored_message();
    if (!target || !target->id) return;
    const std::int64_t seq = highest_seq(target->channel_id) + 1;
    if (chance(0.5)) {
      RealtimeEvent::MessageEdited edited;
      edited.message_id = *target->id;
      edited.channel_id = target->channel_id;
      edited.seq = seq;
      edited.body = "edited " + std::to_string(++counter);
      edited.edited_at = Timestamp{2024, 1, 6, 0, 0, 0, 0};
      step(engine->apply_event(RealtimeEvent{std::move(edited)}));
    } else {
      RealtimeEvent::MessageDeleted deleted;
      deleted.message_id = *target->id;
      deleted.channel_id = target->channel_id;
      deleted.seq = seq;
      step(engine->apply_event(RealtimeEvent{std::move(deleted)}));
    }
  }

  // Does something only when the drawn message has an attachment, which `enqueue` gives to about
  // three drafts in ten.
  void attachment_update() {
    std::optional<Message> target = any_stored_message();
    if (!target || target->attachments.empty()) return;
    RealtimeEvent::AttachmentUpdated update;
    update.attachment_id = target->attachments.front().id;
    update.channel_id = target->channel_id;
    update.kind = "photo";
    update.status = "ready";
    update.width = 640;
    step(engine->apply_event(RealtimeEvent{std::move(update)}));
  }

  void presence() {
    RealtimeEvent::Presence presence;
    // Four users, "u0" to "u3", are few enough that the same one goes online and offline
    // repeatedly within a run.
    presence.user_id = "u" + std::to_string(pick(4));
    presence.online = chance(0.6);
    step(engine->apply_event(RealtimeEvent{std::move(presence)}));
  }

  void mark_read() {
    std::optional<std::string> channel_id = known_channel();
    // Returning before the push matters: an answer queued for a call that is never made would be
    // left for a later step.
    if (!channel_id) return;
    transport->read_markers().push(Result<void>());
    step(engine->mark_read(*channel_id, static_cast<std::int64_t>(pick(8))));
  }

  // Every message not sent yet is sent in channel and stored order; some sends are refused.
  void flush() {
    for (const Channel& channel : stored_channels()) {
      for (const Message& m : stored(channel.id)) {
        if (m.status == MessageStatus::sent) continue;
        if (chance(0.3)) {
          transport->sends().push(fail(CoreError::Transport, "refused"));
          continue;
        }
        ServerMessage sent = server_message(channel.id, m.client_msg_id, highest_seq(channel.id) + 1);
        transport->sends().push(std::move(sent));
      }
    }
    step(engine->flush());
  }

  void load_older() {
    std::optional<std::string> channel_id = known_channel();
    if (!channel_id) return;
    // Stands in as the lowest seq for a channel without acknowledged messages, so such a channel
    // asks for what lies before 100.
    std::int64_t lowest = 100;
    for (const Message& m : stored(*channel_id)) {
      if (m.seq > 0) lowest = std::min(lowest, m.seq);
    }
    // The page starts up to three below the lowest stored seq, but not below 1. With 4 as the
    // lowest and a draw of 3 it covers 1 to 3; with a draw of 0 its range, 4 to 3, is empty.
    const std::int64_t first = std::max<std::int64_t>(1, lowest - static_cast<std::int64_t>(pick(4)));
    transport->pages_before().push(server_page(*channel_id, first, lowest - 1));
    step(engine->load_older(*channel_id, lowest, 50));
  }

  // Heads of some stored channels: most a few messages ahead, some far enough for a window.
  void sync() {
    std::vector<ChannelHead> heads;
    std::vector<std::vector<ServerMessage>> pages;
    for (const Channel& channel : stored_channels()) {
      if (!chance(0.6)) continue;
      const std::int64_t stored_seq = run.ok(store->last_seq(channel.id));
      ChannelHead head;
      head.channel_id = channel.id;
      // Mostly 0 to 3 ahead of the store, and 120 ahead in about one case of seven.
      head.seq = stored_seq + (chance(0.15) ? 120 : static_cast<std::int64_t>(pick(4)));
      head.last_read_seq = static_cast<std::int64_t>(pick(10));
      head.mentions = static_cast<std::int64_t>(pick(3));
      // A channel more than 100 behind gets just the newest 50 messages: stored up to 10 with the
      // head at 130, the page is 81 to 130. A smaller gap is filled whole, so a head at 13 gets 11
      // to 13. A head level with the store gets no page.
      if (head.seq > stored_seq + 100) {
        pages.push_back(server_page(channel.id, head.seq - 49, head.seq));
      } else if (head.seq > stored_seq) {
        pages.push_back(server_page(channel.id, stored_seq + 1, head.seq));
      }
      heads.push_back(std::move(head));
    }
    transport->heads().push(std::move(heads));
    // The pages are queued in the order of their heads, because an answer carries over to
    // whichever request comes next.
    for (std::vector<ServerMessage>& page : pages) transport->pages_after().push(std::move(page));
    step(engine->sync());
  }

  void add_or_rename_channel() {
    // An id already stored is renamed, another is added. Adding "c9" can bring in messages that
    // were stored while it was not listed.
    const std::string& id = any_channel();
    step(engine->hydrate_channels({Channel{id, "w1", "name " + std::to_string(++counter), "public"}}));
  }

  // A step that only touches the store, with a read failing now and then.
  void store_step() {
    // One store step in five runs with a failing read, either of messages or of the read position.
    if (chance(0.2)) failing_read = chance(0.5) ? StoreOp::load_messages : StoreOp::last_read;
    switch (pick(7)) {
      case 0: enqueue(); break;
      case 1: realtime_message(); break;
      case 2: edit_or_delete(); break;
      case 3: attachment_update(); break;
      case 4: presence(); break;
      case 5: run_of_frames(); break;
      default: add_or_rename_channel(); break;
    }
    // Cleared so that the steps that use the transport, which do not go through here, run without
    // a read failure.
    failing_read.reset();
  }

  void random_step() {
    // Has to come first, because `expected_after` may only loosen the comparison for a failure in
    // the current step.
    step_failed = false;
    switch (pick(7)) {
      case 0: mark_read(); break;
      case 1: flush(); break;
      case 2: load_older(); break;
      case 3: sync(); break;
      case 4:
        if (chance(0.2)) step(engine->hydrate());
        break;
      default: store_step(); break;
    }
  }

  // What a full hydration of the same store publishes, by an engine that never hydrated.
  EngineSnapshot full_hydration() {
    // The second engine works on a view of the same store but has its own transport with no
    // answers queued, so its snapshot comes from stored rows alone.
    CoreEngine reference(std::make_unique<StoreView>(*store), std::make_unique<ScriptedTransport>(scheduler), scheduler,
                         "u1", "desktop-7-99");
    run.ok(reference.hydrate());
    EngineSnapshot snapshot = reference.state_watch().borrow();
    // Presence and mentions live in the engine, not in the store.
    snapshot.online_users = this->snapshot().online_users;
    snapshot.mentions = this->snapshot().mentions;
    return snapshot;
  }

  // After a step that failed, a message the store still keeps unsent may show as failed: the
  // state could not follow the store, and the next hydration shows the row as stored again.
  EngineSnapshot expected_after(bool failed) {
    EngineSnapshot expected = full_hydration();
    if (!failed) return expected;
    const EngineSnapshot& shown = snapshot();
    for (Message& m : expected.messages) {
      // Messages already sent or failed in the store get no leeway and must match exactly, even
      // after a failed step.
      if (m.status == MessageStatus::sent || m.status == MessageStatus::failed) continue;
      const bool shown_failed = std::any_of(shown.messages.begin(), shown.messages.end(), [&](const Message& s) {
        return s.client_msg_id == m.client_msg_id && s.status == MessageStatus::failed;
      });
      if (shown_failed) m.status = MessageStatus::failed;
    }
    return expected;
  }

  std::mt19937 random;
  // Numbers the bodies and channel names, so that text left over from before a change differs in
  // the comparison.
  int counter = 0;
  std::optional<StoreOp> failing_read;
  bool step_failed = false;
};

// Each seed starts from a new fixture, generator and counter, so a failing seed can be run alone
// with the same steps. The step index in the failure message tells how far it got.
TEST_F(RandomSteps, EveryPublicationEqualsAFullHydration) {
  for (std::uint32_t seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    reset();
    random.seed(seed);
    counter = 0;
    add_channel("c1");
    add_channel("c2");
    run.ok(engine->hydrate());
    // Takes the publication of the first hydration, so that the check in the loop sees only what
    // the steps publish.
    published();
    for (int i = 0; i < 60; ++i) {
      random_step();
      if (HasFatalFailure()) return;
      if (!published()) continue;
      ASSERT_EQ(snapshot(), expected_after(step_failed)) << "after step " << i;
    }
  }
}

using HeldChannels = RandomSteps;

TEST_F(HeldChannels, ARunOfFramesStoresWhatItsFramesOneByOneWould) {
  auto make_frames = [] {
    std::vector<RealtimeEvent> frames;
    // The key "desktop-7-99:1" belongs to the draft that `seed` enqueues, so that frame is the
    // echo of a local message. The "c2" frame sits between two of "c1", which makes the run switch
    // channels.
    for (auto [channel_id, client_msg_id, seq] :
         {std::tuple{"c1", "k5", 5}, {"c1", "desktop-7-99:1", 6}, {"c2", "k2", 2}, {"c1", "k7", 7}}) {
      auto event = std::make_unique<MessageEvent>();
      event->channel_id = channel_id;
      event->client_msg_id = client_msg_id;
      event->seq = seq;
      event->id = "srv-" + std::string(client_msg_id);
      event->author_id = "u2";
      event->body = "live";
      frames.push_back(RealtimeEvent{RealtimeEvent::Message{std::move(event)}});
    }
    RealtimeEvent::MessageEdited edited{"srv-k5", "c1", 8, "edited", Timestamp{2024, 1, 6, 0, 0, 0, 0}};
    // Placed after "k5", the message it edits, and before "k2" and "k7". The run has to write the
    // first two messages before the edit can find its target.
    frames.insert(frames.begin() + 2, RealtimeEvent{std::move(edited)});
    frames.push_back(RealtimeEvent{RealtimeEvent::Reaction{"c1", "srv-k5", "u2", "+1", true}});
    return frames;
  };
  auto seed = [this] {
    add_channel("c1");
    add_channel("c2");
    run.ok(engine->enqueue_message("c1", Draft{"mine", {}, {}, {}, {}}));
  };
  seed();
  for (RealtimeEvent& frame : make_frames()) run.ok(engine->store_event(std::move(frame)));
  run.ok(engine->hydrate_changes());
  const EngineSnapshot one_by_one = snapshot();
  const std::vector<Message> c1 = stored("c1");
  const std::int64_t c1_seq = run.ok(store->last_seq("c1"));

  reset();
  seed();
  // Counted after seeding, so that only the writes of the run itself are in the difference.
  const std::size_t writes = store->calls(StoreOp::upsert_messages);
  EXPECT_TRUE(run.ok(engine->store_events(make_frames())));
  EXPECT_EQ(store->calls(StoreOp::upsert_messages) - writes, 2u) << "the messages before the edit, then after it";
  run.ok(engine->hydrate_changes());
  EXPECT_EQ(snapshot(), one_by_one);
  EXPECT_EQ(stored("c1"), c1);
  EXPECT_EQ(run.ok(store->last_seq("c1")), c1_seq);
  EXPECT_EQ(run.ok(store->last_seq("c2")), 2);
}

TEST_F(HeldChannels, StepsReadNoHeldChannelsMessagesAgain) {
  // Each step's frames are made first: making them reads the store.
  auto reads_during = [this](const std::function<void()>& step) {
    const std::size_t before = store->calls(StoreOp::load_messages);
    step();
    return store->calls(StoreOp::load_messages) - before;
  };
  // The lambdas capture by reference and run only after the loop has reset the fixture, so each
  // uses the engine, store and transport of its own round.
  struct Case {
    const char* step;
    std::function<std::size_t()> reads;
  };
  const std::vector<Case> cases = {
      {"enqueue",
       [&] { return reads_during([&] { run.ok(engine->enqueue_message("c1", Draft{"hi", {}, {}, {}, {}})); }); }},
      {"realtime message",
       [&] {
         RealtimeEvent frame = realtime_message_event();
         return reads_during([&] { run.ok(engine->apply_event(std::move(frame))); });
       }},
      {"run of frames",
       [&] {
         std::vector<RealtimeEvent> frames;
         for (int i = 0; i < 4; ++i) frames.push_back(realtime_message_event());
         return reads_during([&] {
           for (RealtimeEvent& frame : frames) EXPECT_TRUE(run.ok(engine->store_event(std::move(frame))));
           run.ok(engine->hydrate_changes());
         });
       }},
      {"send",
       [&] {
         transport->sends().push(server_message("c1", "desktop-7-99:1", 10));
         return reads_during([&] {
           run.ok(engine->enqueue_message("c1", Draft{"hi", {}, {}, {}, {}}));
           run.ok(engine->flush());
         });
       }},
      {"mark read",
       [&] {
         transport->read_markers().push(Result<void>());
         return reads_during([&] { run.ok(engine->mark_read("c2", 3)); });
       }},
      {"older page",
       [&] {
         transport->pages_before().push(server_page("c1", 1, 3));
         return reads_during([&] { EXPECT_EQ(run.ok(engine->load_older("c1", 4, 50)), 3u); });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    reset();
    random.seed(7);
    add_channel("c1");
    add_channel("c2");
    // Seqs 4 to 9 leave 1 to 3 free for the older page, and 10 as the next seq for the send.
    for (std::int64_t seq = 4; seq <= 9; ++seq) add_message(message("c1", "m" + std::to_string(seq), seq));
    run.ok(engine->hydrate());
    published();
    EXPECT_EQ(c.reads(), 0u);
    // A step that did nothing would also read nothing. The publication and the comparison with a
    // full hydration show that the zero was reached with the change taken in.
    ASSERT_TRUE(published());
    EXPECT_EQ(snapshot(), full_hydration());
  }
}

}  // namespace
}  // namespace quelt::core::testing
