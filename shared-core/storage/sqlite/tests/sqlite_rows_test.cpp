/*
 * Checks what the SQLite store writes to its file and how it reads values that it would not write
 * itself. Each test works from two sides: the store runs its operations through a manual scheduler
 * until they finish, while a second connection plants rows, adds a trigger or reads columns back
 * as text. The fixture gives every test a new file, and a test that needs its own tables, or a
 * clean file per case, opens another. Beyond single values, the tests cover row positions,
 * rollback of refused batches, and statements that stay prepared between calls.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <quelt/sqlite/sqlite_store.hpp>
#include <quelt/testing/manual_scheduler.hpp>
#include <quelt/testing/result_runner.hpp>
#include "raw_database.hpp"
#include <quelt/testing/temporary_folder.hpp>

namespace quelt::core::testing {
namespace {

// A store and a plain connection to the same file.
class SqliteRows : public ::testing::Test {
 protected:
  void SetUp() override { open(); }

  // Optionally lays down tables first (as another version or tool left them), then opens.
  void open(const char* setup = nullptr) {
    // Both connections to the previous file are dropped before the path changes. The counter gives
    // each call a new file name, so no rows carry over: SetUp uses rows-1.sqlite and a later call
    // in the same test rows-2.sqlite.
    store_.reset();
    raw_.reset();
    path_ = folder_.file("rows-" + std::to_string(++opened_) + ".sqlite");
    // The connection is a temporary that ends with this statement, so the tables are in place
    // before the store opens the file.
    if (setup) RawDatabase(path_).exec(setup);
    auto store = SqliteStore::open(path_);
    // ASSERT_TRUE returns from the function it stands in, which is why open must return void.
    ASSERT_TRUE(store) << store.error().text();
    store_ = std::move(*store);
    // Opened after the store, so the plain connection finds the tables that opening the store put
    // in the file.
    raw_ = std::make_unique<RawDatabase>(path_);
  }

  // Stores one row of c1 as a plain insert, then sets one of its columns as `assignment` says.
  void insert_row(const std::string& client_msg_id, int position, const std::string& assignment) {
    // The values are pasted into the SQL unescaped, so client_msg_id must hold no single quote.
    // The insert bypasses the store, position included: the caller picks rowid_order.
    raw_->exec(
        "INSERT INTO messages (channel_id, client_msg_id, author_id, seq, body, status, rowid_order) "
        "VALUES ('c1', '" +
        client_msg_id + "', 'u1', 1, 'b', 'sent', " + std::to_string(position) + ")");
    // The assignment is raw SQL, so a case can set a blob, NULL or an expression as easily as a
    // text. Empty leaves the valid row as inserted.
    if (!assignment.empty()) {
      raw_->exec("UPDATE messages SET " + assignment + " WHERE client_msg_id = '" + client_msg_id + "'");
    }
  }

  // Declared before the connections, so it is destroyed after them and the files are closed by the
  // time the folder goes.
  TemporaryFolder folder_;
  std::string path_;
  int opened_ = 0;
  std::unique_ptr<SqliteStore> store_;
  std::unique_ptr<RawDatabase> raw_;
  ManualScheduler scheduler_;
  // Keeps a pointer to scheduler_, which must therefore be declared first.
  ResultRunner run_{scheduler_};
};

// SQLite column types are only an affinity: 'abc' and 1.5 cannot become integers without loss, so
// an INTEGER column stores them as text and real. The reader has to check the storage class of
// each value itself.
TEST_F(SqliteRows, ValuesOfTheWrongStorageClassFailTheRead) {
  struct Case {
    const char* assignment;
    // The whole error text; its column number counts from 0 in the order the store's query
    // selects.
    const char* text;
  };
  // CAST relabels the bytes as text without checking them. C3 opens a two-byte sequence but 28
  // cannot continue it, and F0 9F 98 is a four-byte sequence cut one byte short. The longer values
  // put 10 and 16 ASCII bytes in front, so the fault lies beyond the first block of eight.
  const Case cases[] = {
      {"seq = 'abc'", "storage error: column 3 (seq) holds text, not an integer"},
      {"seq = 1.5", "storage error: column 3 (seq) holds a real, not an integer"},
      {"author_id = X'00'", "storage error: column 1 (author_id) holds a blob, not text"},
      {"sticker_id = X'01'", "storage error: column 12 (sticker_id) holds a blob, not text"},
      {"created_at = X'32303234'", "storage error: column 6 (created_at) holds a blob, not text"},
      {"body = CAST(X'C328' AS TEXT)", "storage error: column 4 (body) holds text that is not UTF-8"},
      // Past a run of ASCII that is checked eight bytes at a time.
      {"body = CAST(X'6162636465666768696AC328' AS TEXT)",
       "storage error: column 4 (body) holds text that is not UTF-8"},
      {"body = CAST(X'61626364656667686162636465666768F09F98' AS TEXT)",
       "storage error: column 4 (body) holds text that is not UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.assignment);
    // A new file for each case, since the keys "good" and "bad" would otherwise clash with the
    // rows of the case before.
    open();
    insert_row("good", 1, "");  // a good row first: the whole load fails all the same
    insert_row("bad", 2, c.assignment);
    std::optional<CoreError> error = run_.error(store_->load_messages("c1"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text(), c.text);
  }
}

TEST_F(SqliteRows, ChannelsAndPositionsAreReadStrictlyToo) {
  raw_->exec("INSERT INTO channels VALUES ('c1', 'w1', X'6869', 'public')");
  std::optional<CoreError> error = run_.error(store_->list_channels());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->text(), "storage error: column 2 (name) holds a blob, not text");
  // Both positions are bad in this one row, yet the error names last_seq as column 0. The
  // last_read call below must fail on its own value.
  raw_->exec("INSERT INTO sync_state VALUES ('c1', 'ten', 'x')");
  error = run_.error(store_->last_seq("c1"));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->text(), "storage error: column 0 (last_seq) holds text, not an integer");
  EXPECT_TRUE(run_.error(store_->last_read("c1")));
}

// The counterpart of the storage class checks: here the value has an accepted class but its
// content does not parse. The load still succeeds, and only that field falls back, to sending, to
// no value or to an empty list.
TEST_F(SqliteRows, StoredTextsThatDoNotReadAreDroppedQuietly) {
  // An older table whose attachments column may hold NULL.
  open(
      "CREATE TABLE messages (channel_id TEXT NOT NULL, client_msg_id TEXT NOT NULL, id TEXT, author_id TEXT NOT "
      "NULL, seq INTEGER NOT NULL, body TEXT NOT NULL, status TEXT NOT NULL, created_at TEXT, edited_at TEXT, "
      "deleted_at TEXT, reply_to TEXT, forwarded_from TEXT, attachments TEXT, sticker_id TEXT, rowid_order "
      "INTEGER, PRIMARY KEY (channel_id, client_msg_id))");
  struct Case {
    const char* assignment;
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*check)(const Message&);
  };
  // Status names match by exact case, so 'SENT' reads as sending. The 'failed' status and the two
  // well-formed times are the controls that must come through. One attachment with missing fields
  // empties the list.
  const Case cases[] = {
      {"status = 'SENT'", [](const Message& m) { EXPECT_EQ(m.status, MessageStatus::sending); }},
      {"status = 'queued'", [](const Message& m) { EXPECT_EQ(m.status, MessageStatus::sending); }},
      {"status = 'failed'", [](const Message& m) { EXPECT_EQ(m.status, MessageStatus::failed); }},
      {"created_at = 'yesterday'", [](const Message& m) { EXPECT_FALSE(m.created_at); }},
      {"created_at = '2024-01-05T12:30:00.5+02:00'",
       [](const Message& m) {
         // Times are normalised to UTC: 12:30 at +02:00 becomes 10:30, and the fraction .5 becomes
         // 500000000 nanoseconds.
         EXPECT_EQ(m.created_at, (Timestamp{2024, 1, 5, 10, 30, 0, 500000000}));
       }},
      {"edited_at = '2024-01-05t10:00:00z'",
       [](const Message& m) {
         // The lower-case t and z are accepted like the capitals.
         EXPECT_EQ(m.edited_at, (Timestamp{2024, 1, 5, 10, 0, 0, 0}));
       }},
      {"attachments = NULL", [](const Message& m) { EXPECT_TRUE(m.attachments.empty()); }},
      {"attachments = '{\"id\":\"a\"}'", [](const Message& m) { EXPECT_TRUE(m.attachments.empty()); }},
      {"attachments = '[{\"id\":\"a\"}]'", [](const Message& m) { EXPECT_TRUE(m.attachments.empty()); }},
      {"reply_to = 'not json'", [](const Message& m) { EXPECT_FALSE(m.reply_to); }},
      {"forwarded_from = '[]'", [](const Message& m) { EXPECT_FALSE(m.forwarded_from); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.assignment);
    // Clears the row instead of reopening, which keeps the older table and frees the key "k" for
    // the next case.
    raw_->exec("DELETE FROM messages");
    insert_row("k", 1, c.assignment);
    std::vector<Message> loaded = run_.ok(store_->load_messages("c1"));
    // A failed load gives an empty vector, so this stops the test before loaded[0] is touched.
    ASSERT_EQ(loaded.size(), 1u);
    c.check(loaded[0]);
  }
}

TEST_F(SqliteRows, ColumnsAreWrittenInTheirStoredForms) {
  struct Case {
    const char* name;
    Message message;
    std::vector<std::string>
        row;  // status, created_at, edited_at, reply_to, forwarded_from, attachments, id, sticker_id
  };
  Message plain;
  plain.channel_id = "c1";
  plain.client_msg_id = "k";
  Message full = plain;
  full.status = MessageStatus::sent;
  full.id = "m1";
  // The fraction is written with the fewest groups of three digits that lose nothing: 120000000 ns
  // gives .120, 123456000 gives .123456, 123456789 needs all nine, and 0 gives no fraction.
  full.created_at = Timestamp{2024, 1, 5, 10, 0, 0, 120000000};
  full.edited_at = Timestamp{2024, 1, 5, 10, 0, 0, 123456789};
  full.reply_to = ReplyPreview{"m0", std::nullopt, "hi", false};
  // A time inside the JSON ends in Z, while the time columns end in +00:00. Absent optionals are
  // written as explicit nulls, not left out.
  full.forwarded_from = ForwardOrigin{std::nullopt, "u2", "Ann", Timestamp{2023, 1, 1, 0, 0, 0, 0}};
  full.attachments = {Attachment{"a1", "image", "ready", "x.png", "image/png", 3, 4, 5, std::nullopt,
                                 std::vector<std::uint8_t>{1, 2}, std::nullopt, std::nullopt}};
  full.sticker_id = "s1";
  Message micro = plain;
  micro.status = MessageStatus::failed;
  micro.created_at = Timestamp{2024, 1, 5, 10, 0, 0, 123456000};
  micro.edited_at = Timestamp{2024, 1, 5, 10, 0, 0, 0};
  const Case cases[] = {
      {"pending, nothing optional", plain, {"sending", "NULL", "NULL", "NULL", "NULL", "[]", "NULL", "NULL"}},
      {"every column",
       full,
       {"sent", "2024-01-05T10:00:00.120+00:00", "2024-01-05T10:00:00.123456789+00:00",
        R"({"message_id":"m0","author_id":null,"excerpt":"hi","deleted":false})",
        R"({"message_id":null,"author_id":"u2","author_name":"Ann","created_at":"2023-01-01T00:00:00Z"})",
        R"([{"id":"a1","kind":"image","status":"ready","filename":"x.png","mime":"image/png","size":3,"width":4,"height":5,"duration_ms":null,"waveform":[1,2],"thumb":null,"failed_reason":null}])",
        "m1", "s1"}},
      {"microseconds and whole seconds",
       micro,
       {"failed", "2024-01-05T10:00:00.123456+00:00", "2024-01-05T10:00:00+00:00", "NULL", "NULL", "[]", "NULL",
        "NULL"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share the key c1/k, so each one updates the same single row. The third case thus
    // also proves that an update sets filled columns back to NULL.
    run_.ok(store_->upsert_message(c.message));
    std::vector<std::string> row;
    // This order must match the order of the strings in Case::row.
    for (const char* column :
         {"status", "created_at", "edited_at", "reply_to", "forwarded_from", "attachments", "id", "sticker_id"}) {
      row.push_back(raw_->texts(std::string("SELECT ") + column + " FROM messages").at(0));
    }
    EXPECT_EQ(row, c.row);
    // Reading the row back must give an equal message, so the stored forms lose nothing,
    // nanoseconds included.
    EXPECT_EQ(run_.ok(store_->load_messages("c1")).at(0), c.message);
  }
}

TEST_F(SqliteRows, PositionsFollowFirstStorage) {
  auto message = [](const char* client_msg_id, std::int64_t seq) {
    Message m;
    m.channel_id = "c1";
    m.client_msg_id = client_msg_id;
    m.seq = seq;
    return m;
  };
  run_.ok(store_->upsert_message(message("p", 0)));
  run_.ok(store_->upsert_message(message("a", 5)));
  run_.ok(store_->upsert_message(message("b", 2)));
  // Storing p again changes its seq to 9 but not its place. Positions follow arrival (p, a, b),
  // although the seqs arrive as 0, 5, 2.
  run_.ok(store_->upsert_message(message("p", 9)));
  EXPECT_EQ(raw_->texts("SELECT client_msg_id || '=' || rowid_order FROM messages ORDER BY rowid_order"),
            (std::vector<std::string>{"p=1", "a=2", "b=3"}));
  // With the channel empty, numbering starts over, so b, which had position 3, now gets 1.
  run_.ok(store_->clear_channel("c1"));
  run_.ok(store_->upsert_message(message("b", 2)));
  EXPECT_EQ(raw_->texts("SELECT rowid_order FROM messages"), std::vector<std::string>{"1"});
}

// Statements are kept between operations; each must be left reset, or its open read would lock
// other connections out of writing, and its next run would continue the old one.
TEST_F(SqliteRows, KeptStatementsLeaveNoReadOpenOnAnyPath) {
  run_.ok(store_->set_last_read("c1", 3));
  insert_row("good", 1, "");
  insert_row("bad", 2, "");
  // Two channels, so that a list which fails at the first row still has a row unread.
  raw_->exec("INSERT INTO channels VALUES ('c1', 'w1', 'n', 'public'), ('c2', 'w1', 'n', 'public')");
  struct Case {
    const char* name;
    std::function<void()> operation;
  };
  const Case cases[] = {
      {"a position found, its statement stepped once", [&] { EXPECT_EQ(run_.ok(store_->last_read("c1")), 3); }},
      {"a load that ends", [&] { EXPECT_EQ(run_.ok(store_->load_messages("c1")).size(), 2u); }},
      {"a load that fails at a row",
       [&] {
         // The good row comes first, so the load fails with its statement part way through. The
         // value is put right afterwards because each operation runs twice and later cases load
         // the same rows.
         raw_->exec("UPDATE messages SET seq = 'x' WHERE client_msg_id = 'bad'");
         EXPECT_TRUE(run_.error(store_->load_messages("c1")));
         raw_->exec("UPDATE messages SET seq = 2 WHERE client_msg_id = 'bad'");
       }},
      {"channels that fail at the first row",
       [&] {
         raw_->exec("UPDATE channels SET name = X'00' WHERE id = 'c1'");
         EXPECT_TRUE(run_.error(store_->list_channels()));
         raw_->exec("UPDATE channels SET name = 'n' WHERE id = 'c1'");
       }},
      {"channels listed", [&] { EXPECT_EQ(run_.ok(store_->list_channels()).size(), 2u); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The second round runs the kept statement again after its first use, which would show one
    // that continues where it stopped.
    for (int run = 0; run < 2; ++run) {
      c.operation();
      // Without a busy timeout, a read left open makes this write fail at once.
      raw_->exec(
          "INSERT INTO sync_state (channel_id, last_seq) VALUES ('other', 1) "
          "ON CONFLICT(channel_id) DO UPDATE SET last_seq = last_seq + 1");
    }
  }
  // Five cases run twice make ten writes: the first inserts 1 and the other nine each add 1.
  EXPECT_EQ(run_.ok(store_->last_seq("other")), 10);
}

// A message of c1 with only what the trigger tests need.
Message row(std::string client_msg_id, std::string body, std::int64_t seq, MessageStatus status) {
  Message m;
  m.channel_id = "c1";
  m.client_msg_id = std::move(client_msg_id);
  m.author_id = "u1";
  m.body = std::move(body);
  m.seq = seq;
  m.status = status;
  return m;
}

// Makes SQLite refuse every insert of a message whose body is "refused".
void refuse_refused_bodies(RawDatabase& raw) {
  // A trigger belongs to the database file, so one created on the plain connection also acts on
  // the store's writes. RAISE(ABORT) undoes only the failing statement and leaves the transaction
  // open, so undoing the earlier rows is up to the store.
  raw.exec(
      "CREATE TRIGGER refuse BEFORE INSERT ON messages WHEN NEW.body = 'refused' "
      "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");
}

// A batch is one transaction: a row refused half way leaves none of the batch stored, and the
// connection takes the next write (no transaction is left open).
TEST_F(SqliteRows, ABatchRefusedHalfWayStoresNothing) {
  refuse_refused_bodies(*raw_);
  const Message kept = row("kept", "kept", 0, MessageStatus::sending);
  const Message first = row("first", "kept", 0, MessageStatus::sending);
  const Message refused = row("refused", "refused", 0, MessageStatus::sending);
  run_.ok(store_->upsert_message(kept));

  // The acceptable row goes first, so there is already something to roll back when the second is
  // refused.
  std::optional<CoreError> error = run_.error(store_->upsert_messages(std::vector{first, refused}));
  ASSERT_TRUE(error);
  // Looks only for the trigger's own message, whatever text the store puts around it.
  EXPECT_NE(error->text().find("refused by the test"), std::string::npos) << error->text();
  EXPECT_EQ(raw_->texts("SELECT client_msg_id FROM messages ORDER BY rowid_order"), std::vector<std::string>{"kept"});

  run_.ok(store_->upsert_messages(std::vector{first}));
  EXPECT_EQ(raw_->texts("SELECT client_msg_id FROM messages ORDER BY rowid_order"),
            (std::vector<std::string>{"kept", "first"}));
}

// The window path's replacement too: refused half way through the window, the channel keeps
// every row it had, its unsent ones included.
TEST_F(SqliteRows, AReplacementRefusedHalfWayChangesNothing) {
  refuse_refused_bodies(*raw_);
  const Message first = row("w1", "window", 51, MessageStatus::sent);
  const Message refused = row("w2", "refused", 52, MessageStatus::sent);
  // One sent and one unsent row, because a successful replacement treats them differently.
  run_.ok(store_->upsert_messages(
      std::vector{row("old", "old", 1, MessageStatus::sent), row("unsent", "unsent", 0, MessageStatus::sending)}));

  std::optional<CoreError> error = run_.error(store_->replace_channel("c1", std::vector{first, refused}, 100));
  ASSERT_TRUE(error);
  EXPECT_NE(error->text().find("refused by the test"), std::string::npos) << error->text();
  EXPECT_EQ(raw_->texts("SELECT client_msg_id FROM messages ORDER BY rowid_order"),
            (std::vector<std::string>{"old", "unsent"}));

  // Now the sent row "old" gives way to the window, while the unsent row stays and is placed after
  // it: w1 at 1, unsent at 2.
  run_.ok(store_->replace_channel("c1", std::vector{first}, 100));
  EXPECT_EQ(raw_->texts("SELECT client_msg_id || ':' || rowid_order FROM messages ORDER BY rowid_order"),
            (std::vector<std::string>{"w1:1", "unsent:2"}));
}

TEST_F(SqliteRows, NewPositionRowsTakeTheOtherColumnsDefault) {
  // Each call creates the channel's row while knowing only one of its two positions; the other
  // must come out as 0, not NULL, giving r:0:4 and s:6:0.
  run_.ok(store_->set_last_read("r", 4));
  run_.ok(store_->set_last_seq("s", 6));
  EXPECT_EQ(raw_->texts("SELECT channel_id || ':' || last_seq || ':' || last_read FROM sync_state ORDER BY channel_id"),
            (std::vector<std::string>{"r:0:4", "s:6:0"}));
}

}  // namespace
}  // namespace quelt::core::testing
