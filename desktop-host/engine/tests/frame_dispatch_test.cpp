// What becomes of each kind of text frame: the events emitted, the notification handed over,
// and whether the core engine applied it (a new snapshot published).

#include <quelt/host/frame_dispatch.hpp>
#include <quelt/testing/in_memory_store.hpp>
#include <quelt/testing/manual_scheduler.hpp>
#include <quelt/testing/result_runner.hpp>
#include <quelt/testing/run_task.hpp>
#include <quelt/testing/scripted_transport.hpp>

#include "recording_app.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using quelt::core::CoreEngine;
using quelt::core::testing::InMemoryStore;
using quelt::core::testing::ManualScheduler;
using quelt::core::testing::ScriptedTransport;
using quelt::host::testing::EmittedEvent;
using quelt::host::testing::RecordingApp;

// Drives the host's dispatcher over a real CoreEngine whose store is in memory and whose transport
// is scripted, with an application that records what it is given. Work runs on a manual scheduler,
// through run_task or a ResultRunner. The fixture's dispatch() sends one frame, publishes, and
// tells from the engine's state watch whether a snapshot came out. Events, stored rows and online
// users pile up over the calls within a test. Tests about a run of frames build their own
// dispatcher, because dispatch() publishes after each one.
class FrameDispatch : public ::testing::Test {
 protected:
  FrameDispatch() {
    auto owned_store = std::make_unique<InMemoryStore>();
    auto owned_transport = std::make_unique<ScriptedTransport>(scheduler);
    // The raw pointers are taken before the owners are moved into the engine. Moving a unique_ptr
    // leaves the object where it is, so they stay good for as long as the engine keeps its store
    // and transport.
    store = owned_store.get();
    transport = owned_transport.get();
    engine = std::make_unique<CoreEngine>(std::move(owned_store), std::move(owned_transport), scheduler, "u-alice",
                                          "desktop-1-2");
    quelt::core::testing::run_task(scheduler, store->upsert_channel({"c-1", "w", "one", "standard"}));
  }
  // Dispatches the frame and publishes; whether the engine published a snapshot for it.
  bool dispatch(const std::string& frame) {
    auto receiver = engine->state_watch().subscribe(scheduler);
    // Marks the present snapshot as seen, so that has_changed() below answers for this frame
    // alone.
    receiver.borrow_and_update();
    // The qualified name is needed: inside this fixture a bare FrameDispatch means the fixture
    // itself. The dispatcher is new for each call, so no unpublished count carries over from the
    // frame before.
    quelt::host::FrameDispatch frames(*app, *engine, scheduler);
    // True does not mean that the frame was used. The empty text and the unclosed object in the
    // table below must give true here as well.
    EXPECT_TRUE(quelt::core::testing::run_task(scheduler, frames.dispatch_text_frame(frame)));
    EXPECT_TRUE(quelt::core::testing::run_task(scheduler, frames.publish()));
    return receiver.has_changed();
  }

  // Declared first, so it is destroyed last, after the engine that was built with it.
  ManualScheduler scheduler;
  InMemoryStore* store = nullptr;
  ScriptedTransport* transport = nullptr;
  std::unique_ptr<CoreEngine> engine;
  std::shared_ptr<RecordingApp> app = std::make_shared<RecordingApp>("/nonexistent");
};

// The cases share one engine and run in order, so later ones meet the state that earlier ones
// left. The array-form presence near the end names u-bob, who is already online by then, and still
// counts as applied: what is tested is that a snapshot was published, not that its content
// differs.
TEST_F(FrameDispatch, EachKindIsForwardedAppliedOrBoth) {
  struct Case {
    const char* frame;
    // Payloads are compared as exact text, so a change in key order or spacing fails the case.
    std::vector<EmittedEvent> emitted;
    bool applied;
  };
  const Case cases[] = {
      // Forwarded with the members in key order, not applied (typing and reaction are events too).
      {R"({"user_id":"u-bob","type":"typing","channel_id":"c-1"})",
       {{"engine://typing", R"({"channel_id":"c-1","type":"typing","user_id":"u-bob"})"}},
       false},
      {R"({"type":"reaction","channel_id":"c-1","message_id":"m1","user_id":"u-bob","emoji":"+","added":true})",
       {{"engine://reaction",
         R"({"added":true,"channel_id":"c-1","emoji":"+","message_id":"m1","type":"reaction","user_id":"u-bob"})"}},
       false},
      {R"({"type":"read","channel_id":"c-1","user_id":"u-bob","last_read_seq":4})",
       {{"engine://read", R"({"channel_id":"c-1","last_read_seq":4,"type":"read","user_id":"u-bob"})"}},
       false},
      {R"({"type":"thread_reply","x":[1,{"b":2,"a":1}]})",
       {{"engine://thread_reply", R"({"type":"thread_reply","x":[1,{"a":1,"b":2}]})"}},
       false},
      {R"({"type":"session_revoked"})", {{"engine://session_revoked", R"({"type":"session_revoked"})"}}, false},
      // Presence: forwarded, then applied; without "online" forwarded only.
      {R"({"type":"presence","user_id":"u-bob","online":true,"last_seen_at":null})",
       {{"engine://presence", R"({"last_seen_at":null,"online":true,"type":"presence","user_id":"u-bob"})"}},
       true},
      {R"({"type":"presence","user_id":"u-bob"})", {{"engine://presence", R"({"type":"presence","user_id":"u-bob"})"}},
       false},
      // Applied, not forwarded.
      {R"({"type":"message","id":"m1","channel_id":"c-1","author_id":"u-bob","client_msg_id":"k1","seq":1,)"
       R"("body":"hi","created_at":"2024-01-05T10:00:00Z"})",
       {},
       true},
      {R"({"type":"message_deleted","message_id":"m-none","channel_id":"c-1","seq":3})", {}, true},
      // Neither.
      {R"({"type":"Typing","channel_id":"c-1","user_id":"u-bob"})", {}, false},
      {R"({"type":"ack","client_msg_id":"k","message_id":"m","channel_id":"c-1","seq":1})", {}, false},
      {R"({"type":"error","message":"no access"})", {}, false},
      {R"({"type":"message","id":"m2"})", {}, false},
      {R"({"type":7})", {}, false},
      // A key given twice: a frame passed on to the application is refused whole, as is one
      // that names its type twice; a frame only applied follows its record, which reads each
      // of its own keys once and passes over others.
      {R"({"type":"typing","channel_id":"c-1","channel_id":"c-2","user_id":"u-bob"})", {}, false},
      {R"({"type":"thread_reply","x":[{"a":1,"a":2}]})", {}, false},
      {R"({"type":"presence","user_id":"u-bob","online":true,"user_id":"u-eve"})", {}, false},
      {R"({"type":"presence","user_id":"u-eve","online":true,"extra":1,"extra":2})", {}, false},
      {R"({"type":"message_deleted","type":"read","channel_id":"c-1","user_id":"u-bob","last_read_seq":4})", {},
       false},
      {R"({"type":"read","type":"read","channel_id":"c-1","user_id":"u-bob","last_read_seq":4})", {}, false},
      {R"({"type":"message_deleted","message_id":"m-none","channel_id":"c-1","seq":3,"extra":1,"extra":2})", {},
       true},
      // The records read a frame's array form too; only an object is forwarded.
      {R"(["presence","u-bob",true])", {}, true},
      {R"({"type":"typing")", {}, false},
      {"", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    // The recorder keeps the events of all the cases so far. The first case leaves one event, so
    // the second starts with before = 1 and compares from events[1].
    const std::size_t before = app->events().size();
    EXPECT_EQ(dispatch(c.frame), c.applied);
    const std::vector<EmittedEvent> events = app->events();
    // An ASSERT, because the loop below indexes by the expected count and would run past the end
    // if fewer events had come.
    ASSERT_EQ(events.size() - before, c.emitted.size());
    for (std::size_t i = 0; i < c.emitted.size(); ++i) {
      EXPECT_EQ(events[before + i].name, c.emitted[i].name);
      EXPECT_EQ(events[before + i].payload, c.emitted[i].payload);
    }
  }
  EXPECT_TRUE(app->notified().empty());
  // Two presence frames for u-bob were applied, yet he is listed once. u-eve appears only in
  // frames that were refused for a repeated key, so her absence shows that nothing of them reached
  // the engine.
  EXPECT_EQ(engine->state_watch().borrow().online_users, std::vector<std::string>{"u-bob"});
}

// A complete message frame whose ids follow its number: message_frame(10) has id "m10",
// client_msg_id "k10" and seq 10.
std::string message_frame(int seq) {
  return R"({"type":"message","id":"m)" + std::to_string(seq) +
         R"(","channel_id":"c-1","author_id":"u-bob","client_msg_id":"k)" + std::to_string(seq) + R"(","seq":)" +
         std::to_string(seq) + R"(,"body":"hi","created_at":"2024-01-05T10:00:00Z"})";
}

// A change that does not read is missing, like one that failed to store: the frames after it
// do not move the position past it, and the next sync fetches it alone.
TEST(FrameDispatchLost, AChangeThatDoesNotReadIsFetchedByTheNextSync) {
  struct Case {
    const char* name;
    std::string frame;  // in seq 11's place
  };
  // Three frames lack a member that their kind needs, one has a list for its type, and the last
  // breaks off before its closing brace, so that not even its seq can be relied on.
  const Case cases[] = {
      {"a message without its author",
       R"({"type":"message","id":"m11","channel_id":"c-1","client_msg_id":"k11","seq":11,"body":"hi"})"},
      {"an edit without its body", R"({"type":"message_edited","message_id":"m1","channel_id":"c-1","seq":11})"},
      {"a deletion without its channel", R"({"type":"message_deleted","message_id":"m1","seq":11})"},
      {"a frame whose type does not read", R"({"type":["message"],"channel_id":"c-1","seq":11})"},
      {"no JSON at all", R"({"type":"message","channel_id":"c-1","seq":1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Everything is built anew for each case, so the position starts from 9 every time and no gap
    // is inherited.
    ManualScheduler scheduler;
    auto owned_store = std::make_unique<InMemoryStore>();
    auto owned_transport = std::make_unique<ScriptedTransport>(scheduler);
    InMemoryStore& store = *owned_store;
    ScriptedTransport& transport = *owned_transport;
    CoreEngine engine(std::move(owned_store), std::move(owned_transport), scheduler, "u-alice", "desktop-1-2");
    quelt::core::testing::ResultRunner run(scheduler);
    run.ok(store.upsert_channel({"c-1", "w", "one", "standard"}));
    // With the position at 9, frame 10 is the next in line and moves it to 10. The broken frame
    // then takes the place of 11.
    run.ok(store.set_last_seq("c-1", 9));
    auto app = std::make_shared<RecordingApp>("/nonexistent");
    // One dispatcher takes all four frames and publishes once at the end, so frames 12 and 13 come
    // to an engine that has already met the broken one.
    quelt::host::FrameDispatch frames(*app, engine, scheduler);
    for (const std::string& frame : {message_frame(10), c.frame, message_frame(12), message_frame(13)}) {
      EXPECT_TRUE(quelt::core::testing::run_task(scheduler, frames.dispatch_text_frame(frame)));
    }
    EXPECT_TRUE(quelt::core::testing::run_task(scheduler, frames.publish()));
    // 12 and 13 were readable but must not move the position: at 13, a sync would ask only for
    // what follows 13 and never get m11.
    EXPECT_EQ(run.ok(store.last_seq("c-1")), 10);

    // The transport's answers are queued before the sync asks for them: the server's head for c-1
    // is 13, and the one page holds only the missing message.
    transport.heads().push(std::vector<quelt::core::ChannelHead>{{"c-1", 13, 0, 0}});
    quelt::core::ServerMessage missed;
    missed.id = "m11";
    missed.channel_id = "c-1";
    missed.author_id = "u-bob";
    missed.client_msg_id = "k11";
    missed.seq = 11;
    missed.body = "hi";
    transport.pages_after().push(std::vector<quelt::core::ServerMessage>{missed});
    run.ok(engine.sync());
    const auto fetches = transport.calls_of(quelt::core::testing::TransportCall::fetch_after);
    ASSERT_EQ(fetches.size(), 1u);
    EXPECT_EQ(fetches[0].seq, 10);
    // Only the hole is asked for: 12 is already stored, so 12 - 10 - 1 = 1 message is missing
    // after 10.
    EXPECT_EQ(fetches[0].limit, 1);
    // Once 11 is in, the position goes over the stored 12 and 13 without fetching them again.
    EXPECT_EQ(run.ok(store.last_seq("c-1")), 13);
    // m10, m12 and m13 came from frames and m11 from the sync, each held once.
    EXPECT_EQ(run.ok(store.load_messages("c-1")).size(), 4u);
  }
}

// The false from dispatch() is part of the test: a notification publishes no snapshot.
TEST_F(FrameDispatch, ANotificationIsHandedToTheDesktopFirstThenForwarded) {
  EXPECT_FALSE(dispatch(R"({"type":"notification","id":"n1","kind":"dm","author_username":"bob","body":"hi"})"));
  const auto notified = app->notified();
  ASSERT_EQ(notified.size(), 1u);
  // No event had been emitted when the desktop was handed the frame, which proves the order.
  EXPECT_EQ(notified[0].events_before, 0u);
  // The pointer leads into the local copy `notified`, which has to outlive it.
  const std::string* body = notified[0].frame.find("body")->as_string();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(*body, "hi");
  EXPECT_EQ(
      app->payloads("engine://notification"),
      std::vector<std::string>{R"({"author_username":"bob","body":"hi","id":"n1","kind":"dm","type":"notification"})"});
}

// The hand-over comes before the forwarding, so the repeated "body" has to be noticed before
// either. Otherwise the desktop would already have been given one of the two texts.
TEST_F(FrameDispatch, ANotificationThatRepeatsAKeyIsNeitherHandedOverNorForwarded) {
  EXPECT_FALSE(dispatch(R"({"type":"notification","id":"n1","kind":"dm","body":"hi","body":"other"})"));
  EXPECT_TRUE(app->notified().empty());
  EXPECT_TRUE(app->events().empty());
}

// A run of frames is published by one rebuild; a frame for the application first publishes the
// state the frames before it left, so that the application never hears of it ahead of them.
TEST_F(FrameDispatch, ARunOfFramesIsPublishedAtOnceAndBeforeTheNextForwardedFrame) {
  const auto message = [](int seq) {
    return R"({"type":"message","id":"m)" + std::to_string(seq) +
           R"(","channel_id":"c-1","author_id":"u-bob","client_msg_id":"k)" + std::to_string(seq) + R"(","seq":)" +
           std::to_string(seq) + R"(,"body":"hi","created_at":"2024-01-05T10:00:00Z"})";
  };
  auto receiver = engine->state_watch().subscribe(scheduler);
  receiver.borrow_and_update();
  // The fixture's dispatch() would publish after each frame and hide the batching, so this test
  // keeps one dispatcher of its own.
  quelt::host::FrameDispatch frames(*app, *engine, scheduler);
  for (int seq = 1; seq <= 3; ++seq) {
    EXPECT_TRUE(quelt::core::testing::run_task(scheduler, frames.dispatch_text_frame(message(seq))));
  }
  // Three messages are applied, but no snapshot is out until something publishes them.
  EXPECT_FALSE(receiver.has_changed());
  EXPECT_EQ(frames.unpublished(), 3u);

  // A read frame is not applied itself, yet forwarding it makes the dispatcher publish the three
  // waiting messages, without a call to publish().
  EXPECT_TRUE(quelt::core::testing::run_task(
      scheduler,
      frames.dispatch_text_frame(R"({"type":"read","channel_id":"c-1","user_id":"u-bob","last_read_seq":3})")));
  EXPECT_TRUE(receiver.has_changed());
  // Besides reading the three messages this marks the snapshot as seen, without which the
  // has_changed() check after the empty publish would still be true.
  EXPECT_EQ(receiver.borrow_and_update().messages.size(), 3u);
  EXPECT_EQ(frames.unpublished(), 0u);
  EXPECT_EQ(app->payloads("engine://read").size(), 1u);

  // Nothing left to publish: no rebuild.
  EXPECT_TRUE(quelt::core::testing::run_task(scheduler, frames.publish()));
  EXPECT_FALSE(receiver.has_changed());
  // The dispatcher goes on working after an empty publish: the fourth message joins the three
  // already held.
  EXPECT_TRUE(quelt::core::testing::run_task(scheduler, frames.dispatch_text_frame(message(4))));
  EXPECT_TRUE(quelt::core::testing::run_task(scheduler, frames.publish()));
  EXPECT_EQ(receiver.borrow_and_update().messages.size(), 4u);
}

}  // namespace
