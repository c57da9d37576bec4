// The command handler on a host whose engine thread is the test's own: the commands that need
// no server, the frames a connected session would carry, the connection reports, and the
// state watcher's coalescing. Connect here talks to no server (the tasks' requests fail).

#include <quelt/host/engine_commands.hpp>
#include <quelt/host/engine_tasks.hpp>
#include <quelt/testing/loopback_server.hpp>
#include <quelt/testing/temporary_folder.hpp>
#include "recording_app.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

quelt::core::Draft draft(std::string body) {
  quelt::core::Draft draft;
  draft.body = std::move(body);
  return draft;
}
using quelt::core::LocalTask;
using quelt::core::Task;
using quelt::host::Answer;
using quelt::host::EngineCommand;
using quelt::host::EngineHost;
using quelt::host::Receiver;
using quelt::host::testing::RecordingApp;

constexpr const char* no_server = "http://127.0.0.1:1";
constexpr const char* two_channels =
    R"([{"id":"c-a","workspace_id":"w","name":"a","kind":"standard"},{"id":"d-b","workspace_id":"","name":"","kind":"dm"}])";

Task<std::vector<std::string>> all_frames(Receiver<std::string> frames, quelt::core::Scheduler& scheduler) {
  std::vector<std::string> taken;
  for (;;) {
    std::optional<std::string> frame = co_await frames.next(scheduler);
    if (!frame) co_return taken;
    taken.push_back(std::move(*frame));
  }
}

class EngineCommands : public ::testing::Test {
 protected:
  // The connection's tasks hold the host: the test ends them as the engine loop does.
  ~EngineCommands() override { quelt::host::reset_engine(*host); }

  // Runs the command to its end on this thread and gives its answer, if it has a reply.
  template <typename Request>
  auto serve(Request request) {
    using Value = typename decltype(Request::reply)::value_type;
    auto [reply, answer] = quelt::host::one_shot<Value>();
    request.reply = std::move(reply);
    run(quelt::host::handle_engine_command(host, std::move(request)));
    // Work that went on beside the loop answers later; the loop's thread is this one.
    while (!answer.wait_for(0ms)) context.run_one_for(10ms);
    return *answer.wait();
  }
  void serve_unanswered(EngineCommand command) { run(quelt::host::handle_engine_command(host, std::move(command))); }

  template <typename T>
  void run(Task<T> task) {
    LocalTask<T> running = local_tasks.spawn(std::move(task));
    while (!running.done()) context.run_one_for(10s);
  }
  // Runs what is ready now and what that makes ready, without waiting for timers.
  void settle() { context.poll(); }
  // Opens a session stand-in: the frames sent from now on until the sender is released.
  Receiver<std::string> open_session() {
    auto [sender, receiver] = quelt::host::unbounded_channel<std::string>();
    host->socket_sender.emplace(std::move(sender));
    return std::move(receiver);
  }
  std::vector<std::string> close_session(Receiver<std::string>& frames) {
    host->socket_sender.reset();
    LocalTask<std::vector<std::string>> taking = local_tasks.spawn(all_frames(std::move(frames), scheduler));
    while (!taking.done()) context.run_one_for(10s);
    return std::move(taking.result());
  }
  EngineCommand::Connect connect(std::string channels_json, std::string user_id = "u-alice") {
    return EngineCommand::Connect{"token-1", std::move(user_id), no_server, std::move(channels_json), {}};
  }

  quelt::core::testing::TemporaryFolder folder;
  std::shared_ptr<RecordingApp> app = std::make_shared<RecordingApp>(folder.path() / "data");
  boost::asio::io_context context;
  // Tasks that wait on the test's own steps are no work to Asio; the loop must not stop.
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> busy = boost::asio::make_work_guard(context);
  quelt::host::AsioScheduler scheduler{context};
  quelt::core::LocalTaskSet local_tasks{scheduler};
  std::shared_ptr<EngineHost> host = std::make_shared<EngineHost>(app, scheduler, quelt::host::EngineTimings{});
};

TEST_F(EngineCommands, CoreCommandsAnswerNotConnectedWithoutAnEngine) {
  EXPECT_EQ(serve(EngineCommand::TrackChannels{"[]", {}}).error(), "not connected");
  EXPECT_EQ(serve(EngineCommand::Sync{}).error(), "not connected");
  EXPECT_EQ(serve(EngineCommand::Flush{}).error(), "not connected");
  EXPECT_EQ(serve(EngineCommand::EnqueueMessage{"c-a", draft("hi"), {}}).error(), "not connected");
  EXPECT_EQ(serve(EngineCommand::MarkRead{"c-a", 3, {}}).error(), "not connected");
  EXPECT_EQ(serve(EngineCommand::LoadOlder{"c-a", 10, 50, {}}).error(), "not connected");
  EXPECT_EQ(*serve(EngineCommand::State{}), "null");
  EXPECT_TRUE(serve(EngineCommand::Disconnect{}).has_value());
}

TEST_F(EngineCommands, ConnectOpensTheUsersStoreAndStartsTheTasks) {
  ASSERT_TRUE(serve(connect(two_channels)).has_value());
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "data" / "quelt-u-alice.sqlite"));
  EXPECT_EQ(host->tracked_channels, (std::vector<std::string>{"c-a", "d-b"}));
  ASSERT_TRUE(host->connection.has_value());
  EXPECT_EQ(host->connection->tasks.size(), 4u);  // watcher, socket session, periodic task, initial sync
  EXPECT_EQ(host->server_url, no_server);
  EXPECT_EQ(host->socket_url, "ws://127.0.0.1:1/ws?token=token-1");
  // Nothing ran before Connect answered; the watcher's first event follows at the next wait.
  EXPECT_TRUE(app->payloads("engine://state").empty());
  settle();
  ASSERT_EQ(app->payloads("engine://state").size(), 1u);
  EXPECT_NE(app->payloads("engine://state")[0].find(R"("channels":[{"id":"c-a")"), std::string::npos);
  const std::string state = *serve(EngineCommand::State{});
  EXPECT_EQ(state.rfind(R"({"channels":)", 0), 0u);
  for (const char* member : {R"("messages":[])", R"("online_users":[])", R"("unread":{})", R"("mentions":{})"}) {
    EXPECT_NE(state.find(member), std::string::npos) << member;
  }
}

TEST_F(EngineCommands, ConnectFailuresLeaveTheUserNotConnected) {
  struct Case {
    const char* name;
    std::string user_id;
    std::string channels_json;
    std::string error_start;
    std::vector<std::string> tracked_after;
  };
  const Case cases[] = {
      {"bad channel list", "u-alice", R"({"id":"c-a"})", "invalid type: map, expected a sequence", {}},
      {"empty user id", "", "[]", "invalid user id", {}},
      {"dot", ".", "[]", "invalid user id", {}},
      {"dot dot", "..", "[]", "invalid user id", {}},
      {"slash", "../escape", "[]", "invalid user id", {}},
      {"backslash", "a\\b", "[]", "invalid user id", {}},
      {"nul", std::string("a\0b", 3), "[]", "invalid user id", {}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(serve(connect(two_channels)).has_value()) << c.name;
    std::weak_ptr<quelt::core::CoreEngine> previous = host->core;
    const Answer<void> answer = serve(connect(c.channels_json, c.user_id));
    ASSERT_FALSE(answer.has_value()) << c.name;
    EXPECT_EQ(answer.error().rfind(c.error_start, 0), 0u) << c.name << ": " << answer.error();
    EXPECT_EQ(*serve(EngineCommand::State{}), "null") << c.name;
    EXPECT_FALSE(host->connection.has_value()) << c.name;
    EXPECT_EQ(host->tracked_channels, c.tracked_after) << c.name;
    // Only the first connection's initial sync may still hold the old engine; it fails fast.
    for (int i = 0; i < 500 && !previous.expired(); ++i) context.run_one_for(10ms);
    EXPECT_TRUE(previous.expired()) << c.name;
  }
  // Nothing but the store of "u-alice" was made in the data folder.
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path() / "data")) {
    files.push_back(entry.path().filename().string());
  }
  for (const std::string& file : files) EXPECT_EQ(file.rfind("quelt-u-alice.sqlite", 0), 0u) << file;
}

// A message is stored before its outbox run: a reset that aborts the run (a reconnect, say)
// still answers its client message id, or the page would offer to send it twice.
TEST_F(EngineCommands, AnEnqueueWhoseRunIsAbortedStillAnswersItsClientMessageId) {
  for (const bool disconnect : {true, false}) {
    SCOPED_TRACE(disconnect ? "disconnect" : "connect again");
    ASSERT_TRUE(serve(connect(two_channels)).has_value());
    auto [reply, answer] = quelt::host::one_shot<Answer<std::string>>();
    run(quelt::host::handle_engine_command(host,
                                           EngineCommand::EnqueueMessage{"c-a", draft("stored"), std::move(reply)}));
    if (disconnect) {
      ASSERT_TRUE(serve(EngineCommand::Disconnect{}).has_value());
    } else {
      ASSERT_TRUE(serve(connect(two_channels)).has_value());
    }
    ASSERT_TRUE(answer.wait_for(0ms)) << "answered at the reset";
    const std::optional<Answer<std::string>> id = answer.wait();
    ASSERT_TRUE(id.has_value()) << "dropped";
    ASSERT_TRUE(id->has_value()) << id->error();
    EXPECT_EQ(id->value().rfind("desktop-", 0), 0u) << id->value();
    ASSERT_TRUE(serve(EngineCommand::Disconnect{}).has_value());
  }
}

// The page's first sync joins the initial one, queued or waiting for the server, instead of
// starting a second catch-up.
TEST_F(EngineCommands, ASyncJoinsTheSyncInFlight) {
  quelt::core::testing::LoopbackServer server([](const quelt::core::testing::ReceivedRequest& request) {
    if (request.request_line().starts_with("GET /sync/heads")) {
      quelt::core::testing::Reply heads = quelt::core::testing::http_reply(200, "OK", "[]");
      heads.delay = 200ms;
      return heads;
    }
    return quelt::core::testing::http_reply(404, "Not Found");
  });
  const auto heads_asked = [&server] {
    std::size_t count = 0;
    for (const auto& request : server.requests()) count += request.request_line().starts_with("GET /sync/heads");
    return count;
  };
  for (const bool in_flight : {false, true}) {
    SCOPED_TRACE(in_flight ? "waiting for the server" : "queued");
    const std::size_t before = heads_asked();
    ASSERT_TRUE(serve(EngineCommand::Connect{"token-1", "u-alice", server.url(""), two_channels, {}}).has_value());
    while (in_flight && heads_asked() == before) context.run_one_for(10ms);
    const Answer<void> first = serve(EngineCommand::Sync{});
    ASSERT_TRUE(first.has_value()) << first.error();
    EXPECT_EQ(heads_asked(), before + 1);
    // Once it has ended, the next Sync is a sync of its own.
    ASSERT_TRUE(serve(EngineCommand::Sync{}).has_value());
    EXPECT_EQ(heads_asked(), before + 2);
  }
  ASSERT_TRUE(serve(EngineCommand::Disconnect{}).has_value());
}

// The periodic sync waits in the sync lane too: with a cycle far shorter than the server's
// answer, each catch-up still asks for the heads only once the one before it has its answer.
TEST_F(EngineCommands, ThePeriodicSyncNeverOverlapsAnother) {
  constexpr auto answer_after = 200ms;
  std::mutex asked_mutex;
  std::vector<std::chrono::steady_clock::time_point> asked;
  quelt::core::testing::LoopbackServer server([&](const quelt::core::testing::ReceivedRequest& request) {
    if (request.request_line().starts_with("GET /sync/heads")) {
      {
        std::lock_guard lock(asked_mutex);
        asked.push_back(std::chrono::steady_clock::now());
      }
      quelt::core::testing::Reply heads = quelt::core::testing::http_reply(200, "OK", "[]");
      heads.delay = answer_after;
      return heads;
    }
    return quelt::core::testing::http_reply(404, "Not Found");
  });
  host = std::make_shared<EngineHost>(app, scheduler, quelt::host::EngineTimings{.periodic = 1ms});
  ASSERT_TRUE(serve(EngineCommand::Connect{"token-1", "u-alice", server.url(""), two_channels, {}}).has_value());
  const auto times_asked = [&] {
    std::lock_guard lock(asked_mutex);
    return asked.size();
  };
  // The initial sync, then two periodic ones (with the page's Sync joining one of them).
  while (times_asked() < 3) context.run_one_for(10ms);
  ASSERT_TRUE(serve(EngineCommand::Sync{}).has_value());
  ASSERT_TRUE(serve(EngineCommand::Disconnect{}).has_value());
  std::lock_guard lock(asked_mutex);
  for (std::size_t i = 1; i < asked.size(); ++i) {
    EXPECT_GE(asked[i] - asked[i - 1], answer_after) << "heads request " << i << " while " << i - 1 << " was waiting";
  }
}

TEST_F(EngineCommands, ConnectWithoutADataFolderNamesTheShellsError) {
  app->fail_data_dir("no home folder");
  EXPECT_EQ(serve(connect("[]")).error(), "no app data dir: no home folder");
  EXPECT_EQ(host->core, nullptr);
}

TEST_F(EngineCommands, ConnectWhoseDataFolderCannotBeMadeNamesTheSystemsError) {
  ASSERT_TRUE(serve(connect("[]")).has_value());
  // A file where a parent folder should be.
  std::ofstream(folder.path() / "blocked") << "not a folder";
  app = std::make_shared<RecordingApp>(folder.path() / "blocked" / "app");
  host->app = app;
  EXPECT_EQ(serve(EngineCommand::Connect{"token-2", "u-alice", "http://elsewhere", "[]", {}}).error(),
            "Not a directory");
  EXPECT_EQ(host->core, nullptr);
  EXPECT_FALSE(host->connection.has_value());
  EXPECT_TRUE(host->tracked_channels.empty());
  EXPECT_EQ(host->server_url, no_server);  // as the last connection left them
  EXPECT_EQ(host->socket_url, "ws://127.0.0.1:1/ws?token=token-1");
}

// A store that refuses one channel: the channels before it stay stored, the new ids are
// tracked, and no connection is left.
TEST_F(EngineCommands, ConnectWhoseHydrationFailsKeepsTheNewIdsAndWhatWasStored) {
  const std::filesystem::path store = folder.path() / "data" / "quelt-u-alice.sqlite";
  std::filesystem::create_directories(store.parent_path());
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(store.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TABLE channels (id TEXT PRIMARY KEY, workspace_id TEXT NOT NULL, name TEXT NOT NULL, "
                         "kind TEXT NOT NULL);"
                         "CREATE TRIGGER refuse BEFORE INSERT ON channels WHEN NEW.id = 'c-refused' "
                         "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  const Answer<void> answer = serve(connect(R"([{"id":"c-a","workspace_id":"w","name":"a","kind":"standard"},)"
                                            R"({"id":"c-refused","workspace_id":"w","name":"r","kind":"standard"}])"));
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(), "storage error: refused by the test");
  EXPECT_EQ(host->core, nullptr);
  EXPECT_FALSE(host->connection.has_value());
  EXPECT_EQ(*serve(EngineCommand::State{}), "null");
  EXPECT_EQ(host->tracked_channels, (std::vector<std::string>{"c-a", "c-refused"}));
  EXPECT_EQ(host->server_url, "");
  sqlite3_stmt* ids = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT id FROM channels ORDER BY id", -1, &ids, nullptr), SQLITE_OK);
  std::vector<std::string> stored;
  while (sqlite3_step(ids) == SQLITE_ROW)
    stored.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(ids, 0)));
  sqlite3_finalize(ids);
  sqlite3_close(db);
  EXPECT_EQ(stored, std::vector<std::string>{"c-a"});
}

// Each connection holds only the work under way: however many commands came, what ended leaves
// no task and no lane behind, and a new Connect aborts the old connection's tasks and starts
// from its own four.
TEST_F(EngineCommands, AConnectionHoldsOnlyTheWorkUnderWay) {
  host = std::make_shared<EngineHost>(app, scheduler, quelt::host::EngineTimings{.periodic = std::chrono::hours(1)});
  for (int connection = 0; connection < 3; ++connection) {
    SCOPED_TRACE(connection);
    std::weak_ptr<quelt::core::CoreEngine> previous = host->core;
    ASSERT_TRUE(serve(connect(two_channels)).has_value());
    EXPECT_TRUE(previous.expired()) << "an old connection's task still holds its engine";
    ASSERT_EQ(host->connection->tasks.size(), 4u);  // watcher, socket session, periodic task, initial sync
    static_cast<void>(serve(EngineCommand::Sync{}));  // joins the initial sync, which fails here
    for (int i = 0; i < 20; ++i) {
      const std::string channel = "c-" + std::to_string(i);
      static_cast<void>(serve(EngineCommand::MarkRead{channel, 1, {}}));
      static_cast<void>(serve(EngineCommand::LoadOlder{channel, 10, 50, {}}));
      static_cast<void>(serve(EngineCommand::Flush{}));
    }
    // The sync's failure comes from the HTTP client's thread: wait for the work to end (the
    // limit only catches a hang).
    for (auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         (host->connection->tasks.size() != 3u || !host->connection->lanes.empty()) &&
         std::chrono::steady_clock::now() < give_up;) {
      context.run_one_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(host->connection->tasks.size(), 3u);  // the sync and the commands' work ended
    EXPECT_TRUE(host->connection->lanes.empty());
  }
}

TEST_F(EngineCommands, SubscribeAndActivityTrackAndSendWhileASessionIsOpen) {
  // Before any session: nothing is sent, but the tracked list and the flag change.
  serve_unanswered(EngineCommand::Subscribe{"c-early"});
  serve_unanswered(EngineCommand::Activity{false});
  serve_unanswered(EngineCommand::SendFrame{R"({"type":"typing","channel_id":"c-a"})"});
  EXPECT_EQ(host->tracked_channels, std::vector<std::string>{"c-early"});
  EXPECT_FALSE(host->watching);

  ASSERT_TRUE(serve(connect(R"([{"id":"c-a","workspace_id":"w","name":"a","kind":"standard"}])")).has_value());
  EXPECT_EQ(host->tracked_channels, std::vector<std::string>{"c-a"});  // Connect replaced the early id
  EXPECT_FALSE(host->watching);                                       // and kept the flag

  // A fresh set without the real session: the stand-in below takes its place.
  host->connection.emplace(scheduler);
  Receiver<std::string> frames = open_session();
  serve_unanswered(EngineCommand::Subscribe{"c-b"});
  serve_unanswered(EngineCommand::Subscribe{"c-b"});
  serve_unanswered(EngineCommand::Activity{true});
  serve_unanswered(EngineCommand::SendFrame{R"({"type":"delete_message","message_id":"m-1"})"});
  EXPECT_EQ(close_session(frames), (std::vector<std::string>{
                                       R"({"type":"subscribe","channel_id":"c-b"})",
                                       R"({"type":"subscribe","channel_id":"c-b"})",
                                       R"({"type":"activity","watching":true})",
                                       R"({"type":"delete_message","message_id":"m-1"})",
                                   }));
  EXPECT_EQ(host->tracked_channels, (std::vector<std::string>{"c-a", "c-b"}));

  // A session whose receiving side is gone drops the frame.
  {
    Receiver<std::string> gone = open_session();
  }
  serve_unanswered(EngineCommand::SendFrame{"{}"});
  EXPECT_TRUE(host->socket_sender.has_value());
}

TEST_F(EngineCommands, SetTokenAfterDisconnectChangesOnlyTheSocketUrl) {
  serve_unanswered(EngineCommand::SetToken{"early"});
  EXPECT_EQ(host->socket_url, "");  // no server URL yet

  ASSERT_TRUE(serve(connect("[]")).has_value());
  ASSERT_NE(host->transport, nullptr);
  ASSERT_TRUE(serve(EngineCommand::Disconnect{}).has_value());
  EXPECT_EQ(host->transport, nullptr);
  serve_unanswered(EngineCommand::SetToken{"new token/2"});
  EXPECT_EQ(host->socket_url, "ws://127.0.0.1:1/ws?token=new%20token%2F2");
  EXPECT_EQ(host->server_url, no_server);
  EXPECT_EQ(*serve(EngineCommand::State{}), "null");
}

TEST_F(EngineCommands, ConnectionReportsAndTheirOrder) {
  quelt::host::emit_connected(*host);  // a first connection
  Receiver<std::string> frames = open_session();
  quelt::host::emit_disconnected(*host);
  EXPECT_FALSE(host->socket_sender.has_value());
  quelt::host::emit_connected(*host);
  quelt::host::emit_connected(*host);  // no loss in between
  std::vector<std::string> seen;
  for (const auto& event : app->events()) seen.push_back(event.name + " " + event.payload);
  EXPECT_EQ(seen, (std::vector<std::string>{"engine://connected true", "engine://connected false",
                                            "engine://connected true", "engine://reconnected null",
                                            "engine://connected true"}));
  // A reset forgets the loss.
  quelt::host::emit_disconnected(*host);
  quelt::host::reset_engine(*host);
  EXPECT_FALSE(host->was_disconnected);
}

std::vector<quelt::core::Channel> one_channel(const char* id) {
  return {quelt::core::Channel{id, "w", "name", "standard"}};
}

Task<void> hydrate_twice(std::shared_ptr<quelt::core::CoreEngine> engine) {
  quelt::core::Result<void> first = co_await engine->hydrate_channels(one_channel("c-1"));
  EXPECT_TRUE(first.has_value());
  quelt::core::Result<void> second = co_await engine->hydrate_channels(one_channel("c-2"));
  EXPECT_TRUE(second.has_value());
}

TEST_F(EngineCommands, WatcherEmitsTwoHydrationsInARowOnce) {
  ASSERT_TRUE(serve(connect("[]")).has_value());
  settle();
  ASSERT_EQ(app->payloads("engine://state").size(), 1u);
  run(hydrate_twice(host->core));
  settle();
  const std::vector<std::string> states = app->payloads("engine://state");
  ASSERT_EQ(states.size(), 2u);
  EXPECT_NE(states[1].find(R"("id":"c-2")"), std::string::npos);
  // A publication equal to the last one still reaches the web view.
  run(host->core->hydrate());
  settle();
  ASSERT_EQ(app->payloads("engine://state").size(), 3u);
  EXPECT_EQ(app->payloads("engine://state")[2], states[1]);
}

Task<void> hydrate_each(std::shared_ptr<quelt::core::CoreEngine> engine, std::vector<const char*> channel_ids) {
  for (const char* id : channel_ids) {
    quelt::core::Result<void> hydrated = co_await engine->hydrate_channels(one_channel(id));
    EXPECT_TRUE(hydrated.has_value());
  }
}

bool names_channel(const std::string& state, const std::string& id) {
  return state.find(R"("id":")" + id + '"') != std::string::npos;
}

TEST_F(EngineCommands, WatcherHandsThePageOneStateAtATimeAndThenTheNewest) {
  app->hold_deliveries();
  ASSERT_TRUE(serve(connect("[]")).has_value());
  settle();
  ASSERT_EQ(app->payloads("engine://state").size(), 1u);
  // Published while the page still reads the first: nothing more goes out.
  run(hydrate_each(host->core, {"c-1", "c-2", "c-3"}));
  settle();
  EXPECT_EQ(app->payloads("engine://state").size(), 1u);
  // Taken: exactly one more, the newest.
  EXPECT_EQ(app->take_held(), 1u);
  settle();
  std::vector<std::string> states = app->payloads("engine://state");
  ASSERT_EQ(states.size(), 2u);
  EXPECT_TRUE(names_channel(states[1], "c-3")) << states[1];
  EXPECT_EQ(states[1], *serve(EngineCommand::State{}));
  // Taken with nothing published since: nothing goes out until the next publication.
  EXPECT_EQ(app->take_held(), 1u);
  settle();
  EXPECT_EQ(app->payloads("engine://state").size(), 2u);
  run(hydrate_each(host->core, {"c-4"}));
  settle();
  states = app->payloads("engine://state");
  ASSERT_EQ(states.size(), 3u);
  EXPECT_TRUE(names_channel(states[2], "c-4"));
}

TEST_F(EngineCommands, WatcherGoesOnAfterARefusedEmission) {
  ASSERT_TRUE(serve(connect("[]")).has_value());
  settle();
  ASSERT_EQ(app->payloads("engine://state").size(), 1u);
  // A refused state is never taken: the watcher does not wait for it.
  app->refuse_emissions("the application has ended");
  run(hydrate_each(host->core, {"c-1"}));
  settle();
  app->refuse_emissions(std::nullopt);
  run(hydrate_each(host->core, {"c-2"}));
  settle();
  const std::vector<std::string> states = app->payloads("engine://state");
  ASSERT_EQ(states.size(), 2u);
  EXPECT_TRUE(names_channel(states[1], "c-2"));
}

TEST_F(EngineCommands, AResetWhileAStateWaitsToBeTakenLeavesTheLateWordHarmless) {
  app->hold_deliveries();
  ASSERT_TRUE(serve(connect("[]")).has_value());
  settle();
  ASSERT_EQ(app->payloads("engine://state").size(), 1u);
  quelt::host::reset_engine(*host);
  settle();
  // The page takes the state after the watcher has gone, and again for the next connection's.
  EXPECT_EQ(app->take_held(), 1u);
  settle();
  ASSERT_TRUE(serve(connect("[]")).has_value());
  settle();
  ASSERT_EQ(app->payloads("engine://state").size(), 2u);
  EXPECT_EQ(app->take_held(), 1u);
  run(hydrate_each(host->core, {"c-1"}));
  settle();
  ASSERT_EQ(app->payloads("engine://state").size(), 3u);
}

}  // namespace
