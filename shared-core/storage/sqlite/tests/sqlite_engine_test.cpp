// The engine's steps over the real SQLite store, end to end: what one connect's worth of work
// leaves in the file, read back after reopening it.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <quelt/engine/core_engine.hpp>
#include <quelt/engine/message_from_server.hpp>
#include <quelt/sqlite/sqlite_store.hpp>
#include <quelt/testing/manual_scheduler.hpp>
#include <quelt/testing/result_runner.hpp>
#include <quelt/testing/scripted_transport.hpp>
#include <quelt/testing/temporary_folder.hpp>

namespace quelt::core::testing {
namespace {

// The server id derives from the client id and the body from seq, so expectations can be written
// from those two.
ServerMessage server_message(const std::string& channel_id, const std::string& client_msg_id, std::int64_t seq) {
  ServerMessage m;
  m.id = "srv-" + client_msg_id;
  m.channel_id = channel_id;
  m.author_id = "u2";
  m.client_msg_id = client_msg_id;
  m.seq = seq;
  m.body = "message " + std::to_string(seq);
  // The remainder keeps this part below 60: seq 150 gives 30.
  m.created_at = Timestamp{2024, 1, 5, 10, 0, static_cast<std::uint8_t>(seq % 60), 250000000};
  return m;
}

std::vector<std::string> client_ids(const std::vector<Message>& messages) {
  std::vector<std::string> out;
  for (const Message& m : messages) out.push_back(m.client_msg_id);
  return out;
}

// Each scripted answer is pushed before the engine step that asks for it. The inner block closes
// the store, so the second half sees only what reached the file.
TEST(SqliteEngine, AConnectsWorthOfStepsLandsInTheFile) {
  TemporaryFolder folder;
  const std::string path = folder.file("quelt-u1.sqlite");
  ManualScheduler scheduler;
  ResultRunner run(scheduler);
  // Carries the client id that the engine will give its first message, and the engine's own user
  // as author, so that it matches the pending row.
  ServerMessage echo = server_message("general", "desktop-1-7:1", 4);
  echo.author_id = "u1";
  {
    auto store = SqliteStore::open(path);
    ASSERT_TRUE(store) << store.error().text();
    auto owned_transport = std::make_unique<ScriptedTransport>(scheduler);
    // Taken before the transport is moved into the engine; it stays valid as long as the engine
    // lives.
    ScriptedTransport& transport = *owned_transport;
    CoreEngine engine(std::move(*store), std::move(owned_transport), scheduler, "u1", "desktop-1-7");

    run.ok(
        engine.hydrate_channels({Channel{"general", "w1", "General", "public"}, Channel{"dm", "", "Bea", "direct"}}));
    // A small gap pages, a large one takes the window.
    transport.heads().push(std::vector<ChannelHead>{{"general", 3, 2, 1}, {"dm", 150, 0, 0}});
    // Deliberately out of order, g3 before g2: the snapshot below sorts by seq, whereas the store
    // keeps the order of arrival.
    transport.pages_after().push(std::vector<ServerMessage>{
        server_message("general", "g1", 1), server_message("general", "g3", 3), server_message("general", "g2", 2)});
    transport.pages_after().push(std::vector<ServerMessage>{server_message("dm", "d150", 150)});
    EXPECT_EQ(run.ok(engine.sync()), (SyncReport{1, 1, 0}));

    Draft draft{"on my way", ReplyPreview{"srv-g3", "u2", "message 3", false}, std::nullopt, {"att-1"}, std::nullopt};
    EXPECT_EQ(run.ok(engine.enqueue_message("general", draft)), "desktop-1-7:1");
    transport.sends().push(echo);
    run.ok(engine.flush());
    EXPECT_EQ(transport.calls_of(TransportCall::send_message).at(0).request->reply_to_message_id, "srv-g3");

    transport.read_markers().push(Result<void>());
    run.ok(engine.mark_read("general", 3));
    transport.pages_before().push(std::vector<ServerMessage>{server_message("dm", "d149", 149)});
    // One message came back, though up to 50 were asked for.
    EXPECT_EQ(run.ok(engine.load_older("dm", 150, 50)), 1u);

    const EngineSnapshot& snapshot = engine.state_watch().borrow();
    // By channel, then by seq: d149 stands before d150 although it was stored later.
    EXPECT_EQ(client_ids(snapshot.messages),
              (std::vector<std::string>{"d149", "d150", "g1", "g2", "g3", "desktop-1-7:1"}));
    EXPECT_EQ(snapshot.unread, (std::map<std::string, std::int64_t>{{"dm", 2}, {"general", 1}}));
    EXPECT_EQ(snapshot.mentions, (std::map<std::string, std::int64_t>{{"general", 1}}));
  }

  // What a later connect finds.
  auto reopened = SqliteStore::open(path);
  ASSERT_TRUE(reopened) << reopened.error().text();
  SqliteStore& store = **reopened;
  // Still 3, although the echo with seq 4 is stored: the answer to a send does not move the sync
  // position, nor does the older page move that of "dm" below.
  EXPECT_EQ(run.ok(store.last_seq("general")), 3);
  EXPECT_EQ(run.ok(store.last_read("general")), 3);
  EXPECT_EQ(run.ok(store.last_seq("dm")), 150);
  std::vector<Message> general = run.ok(store.load_messages("general"));
  EXPECT_EQ(client_ids(general), (std::vector<std::string>{"g1", "g3", "g2", "desktop-1-7:1"})) << "first-stored order";
  ASSERT_EQ(general.size(), 4u);
  // It kept the fourth place it got when enqueued, so the answer updated the row instead of adding
  // one.
  EXPECT_EQ(general[3], message_from_server(echo)) << "the pending row became the server's copy";
}

}  // namespace
}  // namespace quelt::core::testing
