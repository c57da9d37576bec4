/*
 * Opens store files in many states and checks what the open leaves behind or reports: a new file,
 * one from an older version, paths that cannot work, and a database locked by someone else. A
 * plain connection beside the store prepares the file or reads it back, so the checks do not rest
 * on the store's own view. Where a file has to be complete before the other side opens it, an
 * inner block closes the first connection. Each test works in a temporary folder of its own; one
 * also changes the process's working directory and sets it back.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <quelt/engine/core_engine.hpp>
#include <quelt/sqlite/sqlite_store.hpp>
#include <quelt/testing/manual_scheduler.hpp>
#include <quelt/testing/result_runner.hpp>
#include <quelt/testing/scripted_transport.hpp>
#include <quelt/testing/temporary_folder.hpp>
#include "raw_database.hpp"

namespace quelt::core::testing {
namespace {

// The order in a newly created table. An upgraded one has the same columns in another order, since
// SQLite adds columns at the end.
const std::vector<std::string> current_message_columns = {
    "channel_id", "client_msg_id",  "id",          "author_id",  "seq",
    "body",       "status",         "created_at",  "edited_at",  "deleted_at",
    "reply_to",   "forwarded_from", "attachments", "sticker_id", "rowid_order"};

std::vector<std::string> message_columns(RawDatabase& db) {
  return db.texts("SELECT name FROM pragma_table_info('messages')");
}

TEST(SqliteOpen, CreatesTheSchemaOnceAndKeepsDataOnReopen) {
  TemporaryFolder folder;
  const std::string path = folder.file("quelt-u1.sqlite");
  ManualScheduler scheduler;
  ResultRunner run(scheduler);
  {
    auto store = SqliteStore::open(path);
    ASSERT_TRUE(store) << store.error().text();
    run.ok((*store)->set_last_seq("c1", 9));
  }
  ASSERT_TRUE(std::filesystem::exists(path));
  std::vector<std::string> schema_before;
  {
    RawDatabase db(path);
    EXPECT_EQ(db.texts("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
              (std::vector<std::string>{"channels", "messages", "sync_state"}));
    EXPECT_EQ(message_columns(db), current_message_columns);
    schema_before = db.texts("SELECT sql FROM sqlite_master ORDER BY name");
  }
  auto again = SqliteStore::open(path);
  ASSERT_TRUE(again) << again.error().text();
  EXPECT_EQ(run.ok((*again)->last_seq("c1")), 9);
  RawDatabase db(path);
  // Compares the full SQL of tables and indexes, so a reopen that altered or added anything would
  // show.
  EXPECT_EQ(db.texts("SELECT sql FROM sqlite_master ORDER BY name"), schema_before);
}

// Each message is its own commit: in the write-ahead log, not a flush of the disk. Any SQLite
// opening the file later finds it in that mode, and the order index beside the tables.
TEST(SqliteOpen, TheFileIsWrittenAheadAndIndexesTheOrder) {
  TemporaryFolder folder;
  const std::string path = folder.file("quelt-u1.sqlite");
  {
    auto store = SqliteStore::open(path);
    ASSERT_TRUE(store) << store.error().text();
  }
  RawDatabase db(path);
  EXPECT_EQ(db.texts("PRAGMA journal_mode"), (std::vector<std::string>{"wal"}));
  // Indexes that SQLite makes itself for a primary key have no SQL, and the condition leaves them
  // out.
  EXPECT_EQ(db.texts("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name"),
            (std::vector<std::string>{"messages_in_order", "messages_unsent"}));
  // The outbox is read from its own index, not by a scan of the channel.
  sqlite3_stmt* plan = nullptr;
  // Goes through the raw handle because the plan's description is in the fourth column, which
  // `texts` does not return.
  ASSERT_EQ(sqlite3_prepare_v2(db.handle(),
                               "EXPLAIN QUERY PLAN SELECT client_msg_id FROM messages WHERE channel_id = 'c1' AND "
                               "status <> 'sent' ORDER BY rowid_order",
                               -1, &plan, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(plan), SQLITE_ROW);
  // Copied before the statement is finalized, which frees the text SQLite returned.
  const std::string detail = reinterpret_cast<const char*>(sqlite3_column_text(plan, 3));
  sqlite3_finalize(plan);
  EXPECT_NE(detail.find("messages_unsent"), std::string::npos) << detail;
}

// A store path is a file name, never an SQLite URI: a name that reads as one (an in-memory
// database) must still land in a file, or everything stored would be lost on close.
TEST(SqliteOpen, APathThatReadsAsAUriIsAFileName) {
  TemporaryFolder folder;
  const auto before = std::filesystem::current_path();
  // The name has to be passed as it is: with a folder in front it would no longer begin with
  // "file:" and could not be read as a URI.
  std::filesystem::current_path(folder.path());
  const std::string name = "file:quelt-u1.sqlite?mode=memory";
  ManualScheduler scheduler;
  ResultRunner run(scheduler);
  {
    auto store = SqliteStore::open(name);
    ASSERT_TRUE(store) << store.error().text();
    run.ok((*store)->set_last_seq("c1", 4));
  }
  std::filesystem::current_path(before);
  ASSERT_TRUE(std::filesystem::exists(folder.path() / name));
  // Opened by its full path this time, which finds the same file only if the first open took the
  // name literally.
  auto again = SqliteStore::open((folder.path() / name).string());
  ASSERT_TRUE(again) << again.error().text();
  EXPECT_EQ(run.ok((*again)->last_seq("c1")), 4);
}

TEST(SqliteOpen, FailuresCarrySqlitesMessage) {
  TemporaryFolder folder;
  const std::string not_a_database = folder.file("notes.txt");
  std::ofstream(not_a_database) << "this is not a database file, just some words that fill a page";
  struct Case {
    const char* name;
    std::string path;
    const char* text;
  };
  // The text with the NUL is built with its length of 3, because a plain literal would end after
  // the "a". The byte 0xFF occurs nowhere in valid UTF-8.
  const Case cases[] = {
      {"not a database", not_a_database, "storage error: file is not a database"},
      {"missing folder", folder.file("missing/quelt-u1.sqlite"), "storage error: unable to open database file"},
      {"a folder", folder.path().string(), "storage error: unable to open database file"},
      {"NUL in the path", folder.file(std::string("a\0b", 3)), "storage error: path holds a NUL byte"},
      {"not UTF-8", folder.file("\xff.sqlite"), "storage error: path is not valid UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto store = SqliteStore::open(c.path);
    ASSERT_FALSE(store);
    EXPECT_EQ(store.error().kind(), CoreError::Storage);
    EXPECT_EQ(store.error().text(), c.text);
  }
  // A failed open does not create the folder it lacked.
  EXPECT_FALSE(std::filesystem::exists(folder.file("missing")));
}

TEST(SqliteOpen, AddsTheMissingMessageColumnsInLadderOrder) {
  struct Case {
    const char* name;
    const char* table;  // an older messages table with one row
    std::vector<std::string> columns;
  };
  // The added columns follow the existing ones, `rowid_order` included: six for the first table,
  // one for the second.
  const Case cases[] = {
      {"the first version",
       "CREATE TABLE messages (channel_id TEXT NOT NULL, client_msg_id TEXT NOT NULL, id TEXT, author_id TEXT NOT "
       "NULL, seq INTEGER NOT NULL, body TEXT NOT NULL, status TEXT NOT NULL, created_at TEXT, rowid_order INTEGER, "
       "PRIMARY KEY (channel_id, client_msg_id))",
       {"channel_id", "client_msg_id", "id", "author_id", "seq", "body", "status", "created_at", "rowid_order",
        "edited_at", "deleted_at", "reply_to", "forwarded_from", "attachments", "sticker_id"}},
      {"only the sticker missing",
       "CREATE TABLE messages (channel_id TEXT NOT NULL, client_msg_id TEXT NOT NULL, id TEXT, author_id TEXT NOT "
       "NULL, seq INTEGER NOT NULL, body TEXT NOT NULL, status TEXT NOT NULL, created_at TEXT, edited_at TEXT, "
       "deleted_at TEXT, reply_to TEXT, forwarded_from TEXT, attachments TEXT NOT NULL DEFAULT '[]', rowid_order "
       "INTEGER, PRIMARY KEY (channel_id, client_msg_id))",
       {"channel_id", "client_msg_id", "id", "author_id", "seq", "body", "status", "created_at", "edited_at",
        "deleted_at", "reply_to", "forwarded_from", "attachments", "rowid_order", "sticker_id"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryFolder folder;
    const std::string path = folder.file("old.sqlite");
    {
      RawDatabase db(path);
      db.exec(c.table);
      // Names only columns that both older tables have, so one statement serves each case.
      db.exec(
          "INSERT INTO messages (channel_id, client_msg_id, id, author_id, seq, body, status, created_at, "
          "rowid_order) VALUES ('c1', 'k1', 'm1', 'u1', 3, 'old', 'sent', NULL, 1)");
    }
    auto store = SqliteStore::open(path);
    ASSERT_TRUE(store) << store.error().text();
    RawDatabase db(path);
    // The columns are there before the store has been asked for anything: the upgrade is part of
    // opening.
    EXPECT_EQ(message_columns(db), c.columns);
    // The row written before the column existed, or without naming it, reads as an empty list and
    // not as NULL.
    EXPECT_EQ(db.texts("SELECT attachments FROM messages"), std::vector<std::string>{"[]"});
    ManualScheduler scheduler;
    ResultRunner run(scheduler);
    std::vector<Message> loaded = run.ok((*store)->load_messages("c1"));
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].body, "old");
    EXPECT_FALSE(loaded[0].sticker_id);
    EXPECT_TRUE(loaded[0].attachments.empty());
  }
}

// The table lacks `rowid_order`, which is not among the columns an upgrade adds. Opening still
// succeeds, and SQLite's own message comes out of the first write or read that needs the column.
TEST(SqliteOpen, ColumnsOutsideTheLadderStayMissing) {
  TemporaryFolder folder;
  const std::string path = folder.file("odd.sqlite");
  {
    RawDatabase db(path);
    db.exec(
        "CREATE TABLE messages (channel_id TEXT NOT NULL, client_msg_id TEXT NOT NULL, id TEXT, author_id TEXT "
        "NOT NULL, seq INTEGER NOT NULL, body TEXT NOT NULL, status TEXT NOT NULL, created_at TEXT, PRIMARY KEY "
        "(channel_id, client_msg_id))");
  }
  auto store = SqliteStore::open(path);
  ASSERT_TRUE(store) << store.error().text();
  ManualScheduler scheduler;
  ResultRunner run(scheduler);
  Message message;
  message.channel_id = "c1";
  message.client_msg_id = "k1";
  std::optional<CoreError> error = run.error((*store)->upsert_message(message));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->text(), "storage error: table messages has no column named rowid_order");
  error = run.error((*store)->load_messages("c1"));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->text(), "storage error: no such column: rowid_order");
}

TEST(SqliteOpen, ALockHeldElsewhereIsWaitedForThenReported) {
  TemporaryFolder folder;
  const std::string path = folder.file("locked.sqlite");
  // Opened before the lock is taken, so that the wait measured below is that of the write alone.
  auto store = SqliteStore::open(path);
  ASSERT_TRUE(store) << store.error().text();
  RawDatabase other(path);
  other.exec("BEGIN EXCLUSIVE");
  ManualScheduler scheduler;
  ResultRunner run(scheduler);
  const auto start = std::chrono::steady_clock::now();
  std::optional<CoreError> error = run.error((*store)->set_last_seq("c1", 1));
  const auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(error);
  EXPECT_EQ(error->text(), "storage error: database is locked");
  // Only a lower bound, as a busy machine may take longer. An error that came at once would mean
  // that short locks are not waited out.
  EXPECT_GE(waited, std::chrono::milliseconds(4500));
  other.exec("ROLLBACK");
  // The refused write leaves the connection usable: the same call succeeds once the lock is gone.
  run.ok((*store)->set_last_seq("c1", 1));
}

// Nothing to write takes no write lock: an empty batch, and an engine step that stores an
// empty page, answer at once while another connection holds the database.
TEST(SqliteOpen, AnEmptyBatchAnswersAtOnceWhileALockIsHeldElsewhere) {
  TemporaryFolder folder;
  const std::string path = folder.file("locked.sqlite");
  auto store = SqliteStore::open(path);
  ASSERT_TRUE(store) << store.error().text();
  ManualScheduler scheduler;
  ResultRunner run(scheduler);
  // Written before the lock is taken, since this one does need it.
  run.ok((*store)->upsert_channel(Channel{"c1", "w1", "general", "public"}));
  auto owned_transport = std::make_unique<ScriptedTransport>(scheduler);
  ScriptedTransport& transport = *owned_transport;
  CoreEngine engine(std::move(*store), std::move(owned_transport), scheduler, "u1", "desktop-1-1");

  RawDatabase other(path);
  other.exec("BEGIN EXCLUSIVE");
  const auto start = std::chrono::steady_clock::now();
  run.ok(engine.store().upsert_messages({}));
  transport.pages_before().push(std::vector<ServerMessage>{});
  EXPECT_EQ(run.ok(engine.load_older("c1", 10, 50)), 0u);
  // The test above sees a blocked write wait at least 4.5 seconds, so a step that tried for the
  // lock could not finish within 2.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
  other.exec("ROLLBACK");
}

}  // namespace
}  // namespace quelt::core::testing
