// The SQLite store on the program's hot paths, each against a plain SQLite reference measured
// in the same run:
// - storing a 500-message page through upsert_messages, as the engine stores a page, against
//   the same rows inserted by one plain prepared INSERT in one transaction (values converted
//   beforehand);
// - a new engine's first hydration over stores of 1,000 to 100,000 messages in 100 channels,
//   against one plain prepared SELECT reading the same rows into the same Message records;
// - a realtime message stored and published over 10,000 and 100,000 messages, against storing
//   it and reading its channel back.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <quelt/bench/paired_timing.hpp>
#include <quelt/engine/core_engine.hpp>
#include <quelt/sqlite/sqlite_store.hpp>
#include <quelt/testing/manual_scheduler.hpp>
#include <quelt/testing/run_task.hpp>
#include <quelt/testing/sample_messages.hpp>
#include <quelt/testing/scripted_transport.hpp>
#include <quelt/testing/store_view.hpp>
#include <quelt/testing/temporary_folder.hpp>
#include "../src/message_columns.hpp"

namespace {

using quelt::bench::run_paired;
using quelt::core::CoreEngine;
using quelt::core::Message;
using quelt::core::MessageEvent;
using quelt::core::RealtimeEvent;
using quelt::core::Result;
using quelt::core::SqliteStore;
using quelt::core::testing::ManualScheduler;
using quelt::core::testing::run_task;
using quelt::core::testing::sample_message;
using quelt::core::testing::StoreView;
using quelt::core::testing::TemporaryFolder;

constexpr int page_size = 500;
// The seeded totals must be multiples of this: 1,050 would seed 10 messages in each channel, 1,000
// in all, and the count checks of the hydration benchmark would fail.
constexpr int channel_count = 100;

// Unlike assert, this also works in builds with NDEBUG. It aborts, so a failed step cannot end up
// as a timing.
void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "benchmark setup failed: %s\n", what);
    std::abort();
  }
}

// Inserts rows with one statement prepared once, in autocommit like the store.
class PlainInsert {
 public:
  // The messages table must exist when the statement is prepared, so a SqliteStore is opened on
  // the same path before this is built. The connection is borrowed and must outlive the object.
  explicit PlainInsert(sqlite3* db) : db_(db) {
    check(sqlite3_prepare_v2(db_,
                             "INSERT INTO messages (channel_id, client_msg_id, id, author_id, seq, body, status, "
                             "created_at, edited_at, deleted_at, reply_to, forwarded_from, attachments, sticker_id, "
                             "rowid_order) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)",
                             -1, &statement_, nullptr) == SQLITE_OK,
          sqlite3_errmsg(db_));
  }
  // A copy would finalize the same statement a second time.
  PlainInsert(const PlainInsert&) = delete;
  PlainInsert& operator=(const PlainInsert&) = delete;
  // Must run before the connection is closed: sqlite3_close refuses with SQLITE_BUSY while a
  // prepared statement remains.
  ~PlainInsert() { sqlite3_finalize(statement_); }

  // A message along with its converted column values, so that a caller can do the conversion
  // outside the timed step.
  struct Row {
    Message message;
    quelt::core::sqlite::MessageColumns columns;
  };

  // Binds all fifteen parameters, whose numbers start at 1 and follow the column list of the
  // INSERT. The position goes to rowid_order, the column PlainLoad sorts by.
  void insert(const Row& row, std::int64_t position) {
    const Message& m = row.message;
    bind_text(1, m.channel_id);
    bind_text(2, m.client_msg_id);
    bind_optional(3, m.id);
    bind_text(4, m.author_id);
    sqlite3_bind_int64(statement_, 5, m.seq);
    bind_text(6, m.body);
    bind_text(7, std::string(row.columns.status));
    bind_optional(8, row.columns.created_at);
    bind_optional(9, row.columns.edited_at);
    bind_optional(10, row.columns.deleted_at);
    bind_optional(11, row.columns.reply_to);
    bind_optional(12, row.columns.forwarded_from);
    bind_text(13, row.columns.attachments);
    bind_optional(14, m.sticker_id);
    sqlite3_bind_int64(statement_, 15, position);
    // A finished INSERT answers SQLITE_DONE; anything else, a broken constraint included, stops
    // the program with SQLite's message.
    check(sqlite3_step(statement_) == SQLITE_DONE, sqlite3_errmsg(db_));
    // Makes the statement ready for the next row. A reset keeps the old bindings, which is
    // harmless because each insert binds every parameter anew.
    sqlite3_reset(statement_);
  }

 private:
  void bind_text(int index, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call; the status, for one, is passed
    // as a temporary string that is gone before the step.
    sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
  void bind_optional(int index, const std::optional<std::string>& text) {
    if (text) {
      bind_text(index, *text);
    } else {
      // Bound explicitly, or the previous row's value would remain after the reset.
      sqlite3_bind_null(statement_, index);
    }
  }

  sqlite3* db_;
  sqlite3_stmt* statement_ = nullptr;
};

// Messages numbered 1 to 500 of one channel.
std::vector<Message> page(const std::string& channel_id) {
  std::vector<Message> messages;
  for (int i = 1; i <= page_size; ++i) messages.push_back(sample_message(channel_id, i));
  return messages;
}

// The store's connection settings on the reference's connection too, so that both commit alike.
void settle_like_the_store(sqlite3* db) {
  // SQLite keeps this setting for each connection, not in the file, so the store's own connection
  // does not pass it on.
  check(sqlite3_exec(db, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr) == SQLITE_OK, "settings");
}

// Both sides write to the same database file, each through its own connection. The first lambda
// prepares a round's data, the second stores it through the store, and the third inserts the
// equivalent rows plainly.
void BM_UpsertPage(benchmark::State& state) {
  TemporaryFolder folder;
  const std::string path = folder.file("bench.sqlite");
  auto opened = SqliteStore::open(path);
  check(opened.has_value(), "open");
  std::unique_ptr<SqliteStore> store = std::move(*opened);
  sqlite3* plain_db = nullptr;
  check(sqlite3_open(path.c_str(), &plain_db) == SQLITE_OK, "open plain");
  settle_like_the_store(plain_db);
  ManualScheduler scheduler;
  int round = 0;
  std::vector<Message> ours_page;
  std::vector<PlainInsert::Row> plain_rows;
  {
    // The block ends the statement's life before plain_db is closed below.
    PlainInsert insert(plain_db);
    run_paired(
        state,
        [&] {
          // The round number in the channel ids makes the rows of a round new, so the store adds
          // messages instead of replacing earlier ones, and the plain INSERT does not meet its own
          // old rows.
          ours_page = page("ours-" + std::to_string(round));
          plain_rows.clear();
          for (Message& m : page("plain-" + std::to_string(round))) {
            // Converted here, in the preparation, so that the reference step is left with binding
            // and inserting.
            plain_rows.push_back(PlainInsert::Row{m, quelt::core::sqlite::message_columns(m)});
          }
          ++round;
        },
        [&] {
          // There are two layers to check: whether run_task gave a result at all, and whether that
          // result is a success.
          auto stored = run_task(scheduler, store->upsert_messages(ours_page));
          check(stored && *stored, "upsert");
        },
        [&] {
          // Without an explicit transaction each of the 500 inserts would commit by itself, and
          // the reference would mostly measure commits.
          check(sqlite3_exec(plain_db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK, "begin");
          for (std::size_t i = 0; i < plain_rows.size(); ++i) {
            // Positions run from 1 to 500, in the order of the page.
            insert.insert(plain_rows[i], static_cast<std::int64_t>(i) + 1);
          }
          check(sqlite3_exec(plain_db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK, "commit");
        });
  }
  sqlite3_close(plain_db);
}
// With manual time the benchmark library uses the times handed to it instead of its own clock,
// which would count the preparation of each round too.
BENCHMARK(BM_UpsertPage)->UseManualTime()->Unit(benchmark::kMillisecond);

// A database of `total` messages spread evenly over 100 channels, written in one transaction.
void seed(const std::string& path, int total) {
  {
    // Opening the store sets up the tables the plain statements below need. It is closed at the
    // end of the block, before the second connection begins to write.
    auto store = SqliteStore::open(path);
    check(store.has_value(), "open for seeding");
  }
  sqlite3* db = nullptr;
  check(sqlite3_open(path.c_str(), &db) == SQLITE_OK, "open seed");
  check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK, "begin");
  {
    // Its own block again: the statement has to be finalized before sqlite3_close.
    PlainInsert insert(db);
    for (int c = 0; c < channel_count; ++c) {
      const std::string channel_id = "channel-" + std::to_string(c);
      // No columns are named, so the four values must match the table's columns in number and
      // order.
      const std::string sql = "INSERT INTO channels VALUES ('" + channel_id + "', 'w1', 'name', 'public')";
      check(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK, "channel");
      // Whole division: a total of 1,000 gives 10 messages per channel and 100,000 gives 1,000.
      // Numbers and positions both start at 1 in each channel.
      for (int i = 1; i <= total / channel_count; ++i) {
        Message m = sample_message(channel_id, i);
        insert.insert(PlainInsert::Row{m, quelt::core::sqlite::message_columns(m)}, i);
      }
    }
  }
  check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK, "commit");
  sqlite3_close(db);
}

// The same rows read the plain way: one statement prepared once, every channel's rows read into
// Message records of one list, the time and JSON columns converted as the store does, but no
// storage class or UTF-8 checks, no per-channel lists, no sorting, counting or publishing.
class PlainLoad {
 public:
  // Prepared once for all channels, with the channel id as its one parameter. The order of the
  // selected columns fixes the indexes used in load_all, so the two must change together.
  explicit PlainLoad(sqlite3* db) {
    check(sqlite3_prepare_v2(db,
                             "SELECT id, author_id, client_msg_id, seq, body, status, created_at, edited_at, "
                             "deleted_at, reply_to, forwarded_from, attachments, sticker_id FROM messages WHERE "
                             "channel_id = ?1 ORDER BY rowid_order",
                             -1, &statement_, nullptr) == SQLITE_OK,
          sqlite3_errmsg(db));
  }
  // As with PlainInsert, a copy would finalize the statement twice.
  PlainLoad(const PlainLoad&) = delete;
  PlainLoad& operator=(const PlainLoad&) = delete;
  ~PlainLoad() { sqlite3_finalize(statement_); }

  // Runs the statement once for each channel and appends its rows to one list, channel after
  // channel. A channel without rows adds nothing.
  std::vector<Message> load_all(const std::vector<std::string>& channel_ids, std::size_t total) {
    std::vector<Message> messages;
    // With room for the whole total, the list does not move its records while it grows.
    messages.reserve(total);
    for (const std::string& channel_id : channel_ids) {
      // SQLITE_STATIC skips the copy: the id belongs to the caller's vector and stays in place
      // while the rows are stepped through.
      sqlite3_bind_text(statement_, 1, channel_id.data(), static_cast<int>(channel_id.size()), SQLITE_STATIC);
      while (sqlite3_step(statement_) == SQLITE_ROW) {
        Message& m = messages.emplace_back();
        // Result columns count from 0, unlike the bound parameters, which count from 1.
        m.id = optional_text(0);
        m.channel_id = channel_id;
        m.author_id = text(1);
        m.client_msg_id = text(2);
        m.seq = sqlite3_column_int64(statement_, 3);
        m.body = text(4);
        m.status = quelt::core::sqlite::status_column(text(5));
        m.created_at = quelt::core::sqlite::time_column_or_none(optional_text(6));
        m.edited_at = quelt::core::sqlite::time_column_or_none(optional_text(7));
        m.deleted_at = quelt::core::sqlite::time_column_or_none(optional_text(8));
        m.reply_to = quelt::core::sqlite::json_column_or_none<quelt::core::ReplyPreview>(optional_text(9));
        m.forwarded_from = quelt::core::sqlite::json_column_or_none<quelt::core::ForwardOrigin>(optional_text(10));
        // A message always holds a list here, so a column that yields none becomes an empty one.
        m.attachments =
            quelt::core::sqlite::json_column_or_none<std::vector<quelt::core::Attachment>>(optional_text(11))
                .value_or(std::vector<quelt::core::Attachment>{});
        m.sticker_id = optional_text(12);
      }
      // A statement that has been stepped must be reset before it takes a new binding; otherwise
      // the next channel's bind is refused.
      sqlite3_reset(statement_);
    }
    return messages;
  }

 private:
  // The view points into SQLite's own memory and ends with the next step or reset, so load_all
  // copies or converts each value while still on its row.
  std::string_view text(int column) {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    // The length is asked after the text, so it is the byte count of the UTF-8 form just fetched,
    // and zero bytes inside the text are kept.
    return {bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))};
  }
  std::optional<std::string_view> optional_text(int column) {
    // Tells NULL from an empty text, which the view alone would not. The type is asked first
    // because fetching the text may convert the value.
    if (sqlite3_column_type(statement_, column) == SQLITE_NULL) return std::nullopt;
    return text(column);
  }
  std::optional<quelt::core::Timestamp> time(int column) {
    const std::optional<std::string_view> value = optional_text(column);
    if (!value) return std::nullopt;
    auto parsed = quelt::core::parse_timestamp(*value);
    if (!parsed) return std::nullopt;
    return *parsed;
  }

  sqlite3_stmt* statement_ = nullptr;
};

// An engine's first hydration over the store, as at Connect: a new engine each round.
void BM_HydrateSqlite(benchmark::State& state) {
  const int total = static_cast<int>(state.range(0));
  TemporaryFolder folder;
  const std::string path = folder.file("hydrate.sqlite");
  seed(path, total);
  auto opened = SqliteStore::open(path);
  check(opened.has_value(), "open");
  std::unique_ptr<SqliteStore> store = std::move(*opened);
  ManualScheduler scheduler;
  sqlite3* plain_db = nullptr;
  check(sqlite3_open(path.c_str(), &plain_db) == SQLITE_OK, "open plain");
  std::vector<std::string> channel_ids;
  for (int c = 0; c < channel_count; ++c) channel_ids.push_back("channel-" + std::to_string(c));
  // Held in an optional so that the statement can be finalized by hand before its connection is
  // closed.
  std::optional<PlainLoad> plain_load(std::in_place, plain_db);
  // Declared after the store and the scheduler, so it is destroyed before both of them, which it
  // uses by reference.
  std::optional<CoreEngine> engine;
  std::vector<Message> loaded;
  // emplace destroys the previous engine before building the next. As this happens in the
  // preparation, the cost of freeing a full state stays out of the hydration step.
  auto new_engine = [&] {
    engine.emplace(std::make_unique<StoreView>(*store),
                   std::make_unique<quelt::core::testing::ScriptedTransport>(scheduler), scheduler, "u1", "bench");
  };

  // The first round also warms the allocator and SQLite's cache.
  new_engine();
  check(run_task(scheduler, engine->hydrate()).value_or(Result<void>()).has_value(), "first hydrate");
  run_paired(
      state,
      [&] {
        new_engine();
        // Destroys the last round's records here and not inside the reference step, where the
        // assignment would otherwise do it.
        loaded.clear();
      },
      [&] {
        auto hydrated = run_task(scheduler, engine->hydrate());
        check(hydrated && *hydrated, "hydrate");
      },
      [&] { loaded = plain_load->load_all(channel_ids, static_cast<std::size_t>(total)); });
  // Checks the last round: both sides must have gone through every seeded row, or the comparison
  // would be between different amounts of work.
  check(engine->state_watch().borrow().messages.size() == static_cast<std::size_t>(total), "all messages hydrated");
  check(loaded.size() == static_cast<std::size_t>(total), "all messages loaded");
  // Finalizes the statement so that the close can succeed.
  plain_load.reset();
  sqlite3_close(plain_db);
}
// A benchmark runs once for each Arg, which reaches it as state.range(0).
BENCHMARK(BM_HydrateSqlite)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);

// One realtime message into a channel, the next channel each round so that none grows much: the
// step stores it and hydrates. The reference is the least such a step can do: store the same
// message and read its channel back.
void BM_ChangeSqlite(benchmark::State& state) {
  const int total = static_cast<int>(state.range(0));
  TemporaryFolder folder;
  const std::string path = folder.file("change.sqlite");
  seed(path, total);
  auto opened = SqliteStore::open(path);
  check(opened.has_value(), "open");
  std::unique_ptr<SqliteStore> store = std::move(*opened);
  ManualScheduler scheduler;
  CoreEngine engine(std::make_unique<StoreView>(*store),
                    std::make_unique<quelt::core::testing::ScriptedTransport>(scheduler), scheduler, "u1", "bench");
  check(run_task(scheduler, engine.hydrate()).value_or(Result<void>()).has_value(), "first hydrate");
  // The highest seq of each channel. With 10,000 messages each channel starts at 100, so its first
  // new message gets 101.
  std::vector<std::int64_t> last_seqs(channel_count, total / channel_count);
  int round = 0;
  std::string channel_id;
  // Only a starting value; the preparation puts a real message event here before the engine is
  // given it.
  RealtimeEvent event{RealtimeEvent::Ack{}};
  Message reference_message;
  run_paired(
      state,
      [&] {
        // Rounds 0 to 99 visit channels 0 to 99, and round 100 returns to channel 0, whose next
        // seq is then one higher.
        const int channel = round++ % channel_count;
        channel_id = "channel-" + std::to_string(channel);
        Message m = sample_message(channel_id, ++last_seqs[static_cast<std::size_t>(channel)]);
        auto live = std::make_unique<MessageEvent>();
        // The id and the creation time are optional in a Message but required here, so
        // sample_message has to fill both.
        live->id = *m.id;
        live->channel_id = m.channel_id;
        live->author_id = m.author_id;
        live->client_msg_id = m.client_msg_id;
        live->seq = m.seq;
        live->body = m.body;
        live->created_at = *m.created_at;
        live->attachments = m.attachments;
        event = RealtimeEvent{RealtimeEvent::Message{std::move(live)}};
        // The reference stores the same content in the same channel, so a channel gains two rows
        // for each visit.
        reference_message = std::move(m);
        // A client_msg_id of its own keeps the reference row apart from the one the engine stores.
        reference_message.client_msg_id += ":reference";
      },
      [&] {
        // The event is moved into the engine, which is why each round's preparation builds a new
        // one.
        auto applied = run_task(scheduler, engine.apply_event(std::move(event)));
        check(applied && *applied, "apply the message");
      },
      [&] {
        auto stored = run_task(scheduler, store->upsert_message(reference_message));
        check(stored && *stored, "store the message");
        // Reads the whole channel, as loading has no narrower form: about 100 messages at a total
        // of 10,000 and 1,000 at 100,000.
        auto read = run_task(scheduler, store->load_messages(channel_id));
        check(read && *read, "read the channel");
      });
  // The number of rounds is chosen by the benchmark library, so this can only ask for more than
  // the seeded count, not for an exact one.
  check(engine.state_watch().borrow().messages.size() > static_cast<std::size_t>(total), "the messages published");
}
BENCHMARK(BM_ChangeSqlite)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // An unknown option ends the program with 1 before anything is measured.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  quelt::bench::keep_freed_memory();
  quelt::bench::PairedRatios ratios;
  // The ratios object is the reporter of the run and collects the results, so the summaries below
  // must come after it.
  benchmark::RunSpecifiedBenchmarks(&ratios);
  // The names have to match the registered benchmarks, their argument included, as in
  // "BM_ChangeSqlite/10000"; a changed Arg needs the same change here. The goals are in
  // milliseconds.
  ratios.print_goal("500-message page stored", "BM_UpsertPage", "ours_ms", 50);
  ratios.print("500-message page stored", "BM_UpsertPage", "SQLite's batched insert of the same rows");
  ratios.print_goal("one-message change at 10,000 messages", "BM_ChangeSqlite/10000", "ours_ms", 2);
  ratios.print_goal("one-message change at 100,000 messages", "BM_ChangeSqlite/100000", "ours_ms", 10);
  ratios.print("one-message change at 100,000 messages", "BM_ChangeSqlite/100000",
               "storing the message and reading its channel back");
  ratios.print_goal("full hydration at 100,000 messages", "BM_HydrateSqlite/100000", "ours_ms", 200);
  ratios.print("full hydration at 100,000 messages", "BM_HydrateSqlite/100000", "a plain SELECT of the same rows");
  benchmark::Shutdown();
  return 0;
}
