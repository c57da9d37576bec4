/*
 * Keeps channels, their messages and their sync positions in one SQLite file. Opening sets up the
 * connection, checks the file and migrates it, and only then builds a store that owns the
 * connection. The public operations are thin coroutines over the _now methods, which lock the
 * mutex before they touch the connection or the kept statements. Messages are written through
 * store_message and read through read_messages, and both count on the caller to hold that lock.
 * Writes of several messages share a transaction, and unsent messages are committed with a full
 * flush.
 */
#include <quelt/sqlite/sqlite_store.hpp>

#include <quelt/json/utf8.hpp>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include <sqlite3.h>

#include "message_columns.hpp"
#include "sqlite_statement.hpp"

namespace quelt::core {

namespace {

// How long SQLite keeps retrying a lock held by another connection before the call fails as busy,
// in milliseconds.
constexpr int busy_timeout_ms = 5000;
// WAL with synchronous NORMAL: a commit is an append to the log, not a flush of the disk, and
// the file is never left corrupt. The page cache (in KiB) holds about 10,000 messages.
constexpr const char* connection_settings =
    "PRAGMA journal_mode = WAL;\n"
    "PRAGMA synchronous = NORMAL;\n"
    "PRAGMA cache_size = -8192;";

// The conflict branch changes the existing row in place; INSERT OR REPLACE would delete it and
// insert a new one.
constexpr std::string_view upsert_channel_sql =
    "INSERT INTO channels (id, workspace_id, name, kind)\n"
    "VALUES (?1, ?2, ?3, ?4)\n"
    "ON CONFLICT(id) DO UPDATE SET\n"
    "workspace_id = excluded.workspace_id,\n"
    "name = excluded.name,\n"
    "kind = excluded.kind";
// list_channels_now reads these columns by position, so a change of their order must be made there
// too.
constexpr std::string_view list_channels_sql = "SELECT id, workspace_id, name, kind FROM channels ORDER BY id";
constexpr std::string_view last_seq_sql = "SELECT last_seq FROM sync_state WHERE channel_id = ?1";
// On an existing row only last_seq changes, so a stored last_read survives.
constexpr std::string_view set_last_seq_sql =
    "INSERT INTO sync_state (channel_id, last_seq) VALUES (?1, ?2)\n"
    "ON CONFLICT(channel_id) DO UPDATE SET last_seq = excluded.last_seq";
constexpr std::string_view last_read_sql = "SELECT last_read FROM sync_state WHERE channel_id = ?1";
// A channel read before it was ever synced gets last_seq 0, the same value position_now gives for
// a missing row. On an existing row with last_seq 40, the 40 stays and only last_read changes.
constexpr std::string_view set_last_read_sql =
    "INSERT INTO sync_state (channel_id, last_seq, last_read) VALUES (?1, 0, ?2)\n"
    "ON CONFLICT(channel_id) DO UPDATE SET last_read = excluded.last_read";
// A message new to its channel takes the position after the channel's last; an existing one
// keeps the position of its first insert.
constexpr std::string_view upsert_message_sql =
    "INSERT INTO messages\n"
    "(channel_id, client_msg_id, id, author_id, seq, body, status, created_at,\n"
    "edited_at, deleted_at, reply_to, forwarded_from, attachments, sticker_id, rowid_order)\n"
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14,\n"
    "COALESCE((SELECT rowid_order FROM messages\n"
    "WHERE channel_id = ?1 AND client_msg_id = ?2),\n"
    "(SELECT COALESCE(MAX(rowid_order), 0) + 1 FROM messages\n"
    "WHERE channel_id = ?1)))\n"
    "ON CONFLICT(channel_id, client_msg_id) DO UPDATE SET\n"
    "id = excluded.id,\n"
    "author_id = excluded.author_id,\n"
    "seq = excluded.seq,\n"
    "body = excluded.body,\n"
    "status = excluded.status,\n"
    "created_at = excluded.created_at,\n"
    "edited_at = excluded.edited_at,\n"
    "deleted_at = excluded.deleted_at,\n"
    "reply_to = excluded.reply_to,\n"
    "forwarded_from = excluded.forwarded_from,\n"
    "attachments = excluded.attachments,\n"
    "sticker_id = excluded.sticker_id";
// The three message queries list the same columns in the same order, because read_messages reads
// the rows of all of them with one function.
constexpr std::string_view load_messages_sql =
    "SELECT id, author_id, client_msg_id, seq, body, status, created_at,\n"
    "edited_at, deleted_at, reply_to, forwarded_from, attachments, sticker_id\n"
    "FROM messages WHERE channel_id = ?1 ORDER BY rowid_order";
// Through the partial index of the messages not sent, however many the channel holds.
constexpr std::string_view load_unsent_sql =
    "SELECT id, author_id, client_msg_id, seq, body, status, created_at,\n"
    "edited_at, deleted_at, reply_to, forwarded_from, attachments, sticker_id\n"
    "FROM messages WHERE channel_id = ?1 AND status <> 'sent' ORDER BY rowid_order";
// Touches messages only: the channel's row and its sync positions are not part of this delete.
constexpr std::string_view clear_channel_sql = "DELETE FROM messages WHERE channel_id = ?1";
// What a window keeps of a channel: messages not sent yet, and those newer than the window's head.
constexpr std::string_view kept_messages_sql =
    "SELECT id, author_id, client_msg_id, seq, body, status, created_at,\n"
    "edited_at, deleted_at, reply_to, forwarded_from, attachments, sticker_id\n"
    "FROM messages WHERE channel_id = ?1 AND (status <> 'sent' OR seq > ?2) ORDER BY rowid_order";

}  // namespace

// One kept statement for each query. A use must end before the same statement is used again, since
// both would share one cursor and one set of bindings.
struct SqliteStore::Statements {
  sqlite::KeptStatement upsert_channel{upsert_channel_sql};
  sqlite::KeptStatement list_channels{list_channels_sql};
  sqlite::KeptStatement last_seq{last_seq_sql};
  sqlite::KeptStatement set_last_seq{set_last_seq_sql};
  sqlite::KeptStatement last_read{last_read_sql};
  sqlite::KeptStatement set_last_read{set_last_read_sql};
  sqlite::KeptStatement upsert_message{upsert_message_sql};
  sqlite::KeptStatement load_messages{load_messages_sql};
  sqlite::KeptStatement load_unsent{load_unsent_sql};
  sqlite::KeptStatement clear_channel{clear_channel_sql};
  sqlite::KeptStatement kept_messages{kept_messages_sql};
};

// Takes over the connection, which the destructor closes. No statement is prepared yet; each waits
// for its first use.
SqliteStore::SqliteStore(sqlite3* connection) : connection_(connection), statements_(std::make_unique<Statements>()) {}

// The same opening for callers that need only the error: the word on whether the file is damaged
// is dropped.
Result<std::unique_ptr<SqliteStore>> SqliteStore::open(std::string_view path) {
  Result<std::unique_ptr<SqliteStore>, OpenFailure> opened = open_or_why(path);
  if (!opened) return unexpected(std::move(opened).error().error);
  return std::move(*opened);
}

namespace {

// Whether SQLite's (extended) code says the file itself is damaged, as opposed to locked,
// unreadable or out of space.
bool damage_code(int code) {
  // An extended code keeps its primary code in the low byte. SQLITE_CORRUPT_INDEX is 779, or 3 *
  // 256 + 11, and 779 & 0xff gives 11, which is SQLITE_CORRUPT.
  const int primary = code & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// Reads the code of the latest call on the connection, so ask before another call replaces it and
// before the connection is closed.
bool damage_on(sqlite3* connection) { return damage_code(sqlite3_errcode(connection)); }

// The code of an integrity check finding "... unable to get the page. error code=<n>", if it is one.
std::optional<int> unreadable_page_code(std::string_view finding) {
  constexpr std::string_view marker = "unable to get the page. error code=";
  const std::size_t at = finding.find(marker);
  if (at == std::string_view::npos) return std::nullopt;
  int code = 0;
  const std::string_view digits = finding.substr(at + marker.size());
  // Parsing stops at the first character that is not a digit, so text after the number does no
  // harm. No digits, or a number too large for an int, gives nullopt.
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), code);
  if (error != std::errc() || end == digits.data()) return std::nullopt;
  return code;
}

// Why the integrity check did not pass.
struct CheckFailure {
  CoreError error;
  bool damaged;  // a verdict other than "ok", or SQLite found the file damaged while checking
};

// The quick form of SQLite's integrity check: every page and index entry is read, which costs
// milliseconds for a store of tens of thousands of messages. A check that could not run (a
// lock held elsewhere, the disk, memory) says nothing of the file.
Result<void, CheckFailure> check_integrity(sqlite3* connection) {
  using Failed = Unexpected<CheckFailure>;
  // Runs while the check statement still exists, so the connection's code is read before
  // finalizing it on return.
  const auto could_not_check = [connection](CoreError error) {
    return Failed(CheckFailure{std::move(error), damage_on(connection)});
  };
  // The argument 1 ends the check at its first finding, so a single row holds the whole answer.
  Result<sqlite::Statement> check = sqlite::Statement::prepare(connection, "PRAGMA quick_check(1)");
  if (!check) return could_not_check(std::move(check).error());
  Result<bool> row = check->step();
  if (!row) return could_not_check(std::move(row).error());
  if (!*row) return could_not_check(CoreError(CoreError::Storage, "integrity check gave nothing"));
  Result<std::string_view> verdict = check->text(0);
  if (!verdict) return could_not_check(std::move(verdict).error());
  if (*verdict == "ok") return {};
  // A page the check could not read for another reason than damage (the disk, memory) is
  // reported among its findings with SQLite's code.
  if (std::optional<int> code = unreadable_page_code(*verdict); code && !damage_code(*code)) {
    // For a finding that ends in "error code=10", the 10 is SQLITE_IOERR: the error is worded from
    // that code and the file is not called damaged. With code 11, SQLITE_CORRUPT, this branch is
    // passed over and the finding counts as damage below.
    return Failed(CheckFailure{CoreError(CoreError::Storage, sqlite3_errstr(*code)), false});
  }
  // The verdict points into the row of a statement that is finalized on return, so its text is
  // copied into the error.
  return Failed(CheckFailure{CoreError(CoreError::Storage, "integrity check failed: " + std::string(*verdict)), true});
}

}  // namespace

Result<std::unique_ptr<SqliteStore>, SqliteStore::OpenFailure> SqliteStore::open_or_why(std::string_view path) {
  using Failed = Unexpected<OpenFailure>;
  // SQLite takes the path as UTF-8 text ending at the first NUL.
  if (path.find('\0') != std::string_view::npos) {
    return Failed(OpenFailure{CoreError(CoreError::Storage, "path holds a NUL byte"), false});
  }
  if (!is_utf8(path)) return Failed(OpenFailure{CoreError(CoreError::Storage, "path is not valid UTF-8"), false});
  // An absolute path never reads as a URI ("file:…") or a special name (":memory:"), which
  // this system's SQLite would otherwise honour whatever the open flags say.
  std::error_code absolute_failed;
  // A relative path is resolved against the current directory: with /tmp as that directory,
  // ":memory:" becomes the plain file "/tmp/:memory:". The error_code overload reports a failure
  // to the check below and does not throw it.
  const std::string file = std::filesystem::absolute(std::filesystem::path(path), absolute_failed).string();
  if (absolute_failed) {
    return Failed(OpenFailure{
        CoreError(CoreError::Storage, "path cannot be made absolute: " + absolute_failed.message()), false});
  }
  sqlite3* connection = nullptr;
  // NOMUTEX turns off SQLite's own locking of the connection, so the store's mutex has to keep
  // threads apart. CREATE makes a missing file, but not a missing directory.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(file.c_str(), &connection, flags, nullptr);
  // SQLite usually gives a handle even when opening fails, and it must then be closed; it is null
  // when there was no memory for one. The timeout is set before the first statement, so the
  // settings and the migration already wait for locks.
  if (connection) {
    sqlite3_extended_result_codes(connection, 1);
    sqlite3_busy_timeout(connection, busy_timeout_ms);
  }
  if (rc != SQLITE_OK) {
    // The message is taken before the close, which ends the connection that holds it.
    CoreError error = connection ? sqlite::last_error(connection) : CoreError(CoreError::Storage, sqlite3_errstr(rc));
    const bool damaged = (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB;
    sqlite3_close(connection);
    return Failed(OpenFailure{std::move(error), damaged});
  }
  // The way out for each failure after the open. Arguments are evaluated before the body runs, so
  // a damage_on(connection) in the call still sees an open connection.
  const auto failed = [connection](CoreError error, bool damaged) {
    sqlite3_close(connection);
    return Failed(OpenFailure{std::move(error), damaged});
  };
  if (Result<void> set = sqlite::execute(connection, connection_settings); !set) {
    return failed(std::move(set).error(), damage_on(connection));
  }
  // Checked before migrating, so that no schema step writes to a file found damaged.
  if (Result<void, CheckFailure> checked = check_integrity(connection); !checked) {
    const bool damaged = checked.error().damaged;
    return failed(std::move(checked).error().error, damaged);
  }
  if (Result<void> migrated = migrate(connection); !migrated) {
    return failed(std::move(migrated).error(), damage_on(connection));
  }
  return std::unique_ptr<SqliteStore>(new SqliteStore(connection));
}

// Members are destroyed only after this body has run, which would be too late for the statements;
// hence the explicit reset before the close.
SqliteStore::~SqliteStore() {
  // A connection with statements left does not close.
  statements_.reset();
  sqlite3_close(connection_);
}

// These coroutines do not copy what they get by reference, view or span, so the caller keeps the
// arguments alive until the task is done. None of them awaits anything, so the mutex is not held
// across a suspension.
Task<Result<void>> SqliteStore::upsert_channel(const Channel& channel) { co_return upsert_channel_now(channel); }
Task<Result<std::vector<Channel>>> SqliteStore::list_channels() { co_return list_channels_now(); }
Task<Result<std::int64_t>> SqliteStore::last_seq(std::string_view channel_id) {
  co_return position_now(statements_->last_seq, channel_id);
}
Task<Result<void>> SqliteStore::set_last_seq(std::string_view channel_id, std::int64_t value) {
  co_return write_now(statements_->set_last_seq, channel_id, value);
}
Task<Result<std::int64_t>> SqliteStore::last_read(std::string_view channel_id) {
  co_return position_now(statements_->last_read, channel_id);
}
Task<Result<void>> SqliteStore::set_last_read(std::string_view channel_id, std::int64_t value) {
  co_return write_now(statements_->set_last_read, channel_id, value);
}
Task<Result<void>> SqliteStore::upsert_message(const Message& message) { co_return upsert_message_now(message); }
Task<Result<void>> SqliteStore::upsert_messages(std::span<const Message> messages) {
  co_return upsert_messages_now(messages);
}
Task<Result<std::vector<Message>>> SqliteStore::load_messages(std::string_view channel_id) {
  co_return load_messages_now(channel_id);
}
Task<Result<std::vector<Message>>> SqliteStore::load_unsent(std::string_view channel_id) {
  co_return load_unsent_now(channel_id);
}
Task<Result<void>> SqliteStore::clear_channel(std::string_view channel_id) { co_return clear_channel_now(channel_id); }
Task<Result<void>> SqliteStore::replace_channel(std::string_view channel_id, std::span<const Message> window,
                                                std::int64_t head) {
  co_return replace_channel_now(channel_id, window, head);
}

Result<void> SqliteStore::upsert_channel_now(const Channel& channel) {
  std::lock_guard lock(mutex_);
  return statements_->upsert_channel.run(connection_, channel.id, channel.workspace_id, channel.name, channel.kind);
}

Result<std::vector<Channel>> SqliteStore::list_channels_now() {
  std::lock_guard lock(mutex_);
  // Declared after the lock and so destroyed before it: the statement is reset while the mutex is
  // still held. The other methods that hold a use rely on the same order.
  Result<sqlite::StatementUse> statement = statements_->list_channels.use(connection_);
  if (!statement) return unexpected(std::move(statement).error());
  std::vector<Channel> channels;
  for (;;) {
    Result<bool> row = (*statement)->step();
    if (!row) return unexpected(std::move(row).error());
    if (!*row) return channels;
    sqlite::RowReader read(**statement);
    // The strings are copied because the views die at the next step. A failed read leaves an empty
    // string here, and the whole channel is discarded by the error check that follows.
    Channel channel{std::string(read.text(0)), std::string(read.text(1)), std::string(read.text(2)),
                    std::string(read.text(3))};
    if (std::optional<CoreError> error = read.take_error()) return unexpected(std::move(*error));
    channels.push_back(std::move(channel));
  }
}

// Shared by last_seq and last_read, which differ only in the statement they pass; either must
// select one integer for the channel in ?1. A channel without a row reads as 0, not as an error.
Result<std::int64_t> SqliteStore::position_now(sqlite::KeptStatement& kept, std::string_view channel_id) {
  std::lock_guard lock(mutex_);
  Result<sqlite::StatementUse> statement = kept.use(connection_, channel_id);
  if (!statement) return unexpected(std::move(statement).error());
  Result<bool> row = (*statement)->step();
  if (!row) return unexpected(std::move(row).error());
  if (!*row) return std::int64_t{0};  // no sync_state row yet
  return (*statement)->integer(0);
}

// Shared by the two position setters. The value replaces the stored one even if it is lower;
// nothing here keeps positions from going back.
Result<void> SqliteStore::write_now(sqlite::KeptStatement& statement, std::string_view channel_id, std::int64_t value) {
  std::lock_guard lock(mutex_);
  return statement.run(connection_, channel_id, value);
}

Result<void> SqliteStore::upsert_message_now(const Message& message) {
  std::lock_guard lock(mutex_);
  // With synchronous NORMAL a power cut may undo the latest commits, though a crash of the process
  // alone does not.
  if (message.status == MessageStatus::sent) return store_message(message);
  // A message not sent yet exists nowhere else.
  return durably([&] { return store_message(message); });
}

// Runs the work with synchronous FULL, so that its commit is flushed to disk before the call
// returns. SQLite refuses to change this setting inside a transaction, so durably must wrap
// in_transaction and not the other way round.
template <typename Work>
Result<void> SqliteStore::durably(Work work) {
  if (Result<void> full = sqlite::execute(connection_, "PRAGMA synchronous = FULL"); !full) return full;
  Result<void> done = work();
  // Goes back to NORMAL even when the work failed, or later writes would keep paying for the
  // flush. The work's own error takes precedence over one from this step.
  Result<void> normal = sqlite::execute(connection_, "PRAGMA synchronous = NORMAL");
  return done ? normal : done;
}

// Commits if the work succeeds and rolls back if it fails. IMMEDIATE takes the write lock at the
// start, so waiting for another writer happens before any work is done. BEGIN fails inside an open
// transaction, so calls cannot be nested. SQLite may already have rolled back by itself, for
// instance on a full disk; autocommit is then on again and no ROLLBACK is sent.
template <typename Work>
Result<void> SqliteStore::in_transaction(Work work) {
  if (Result<void> begun = sqlite::execute(connection_, "BEGIN IMMEDIATE"); !begun) return begun;
  Result<void> done = work();
  if (done) done = sqlite::execute(connection_, "COMMIT");
  // A failed COMMIT can leave the transaction open; either way nothing of it stays.
  if (!done && !sqlite3_get_autocommit(connection_)) (void)sqlite::execute(connection_, "ROLLBACK");
  // Still the error of the work or the COMMIT; the outcome of the rollback does not replace it.
  return done;
}

Result<void> SqliteStore::upsert_messages_now(std::span<const Message> messages) {
  // Nothing to write takes no write lock, so it cannot wait for another connection's.
  if (messages.empty()) return {};
  std::lock_guard lock(mutex_);
  return upsert_messages_now_locked(messages);
}

// The batch is flushed once, at its single commit, and not once for each message.
Result<void> SqliteStore::carry_over(std::span<const Message> unsent) {
  std::lock_guard lock(mutex_);
  return durably([&] { return upsert_messages_now_locked(unsent); });
}

// The caller holds the mutex. The first message that fails ends the loop, and the rollback takes
// back those stored before it.
Result<void> SqliteStore::upsert_messages_now_locked(std::span<const Message> messages) {
  return in_transaction([&]() -> Result<void> {
    for (const Message& message : messages) {
      if (Result<void> stored = store_message(message); !stored) return stored;
    }
    return {};
  });
}

// Swaps the channel's stored messages for the window, all or nothing. Say head is 50, the store
// holds a (sent, seq 48), b (sent, seq 51) and c (not sent), and the window holds only d. Then b
// and c are kept, a goes, and the channel ends as d, b, c at positions 1, 2, 3.
Result<void> SqliteStore::replace_channel_now(std::string_view channel_id, std::span<const Message> window,
                                              std::int64_t head) {
  std::lock_guard lock(mutex_);
  return in_transaction([&]() -> Result<void> {
    std::vector<Message> kept;
    {
      // The inner block ends this use, and with it the read, before the rows it came from are
      // deleted.
      Result<sqlite::StatementUse> statement = statements_->kept_messages.use(connection_, channel_id, head);
      if (!statement) return unexpected(std::move(statement).error());
      if (Result<void> read = read_messages(*statement, channel_id, kept); !read) return read;
    }
    // Where a message is in both, the window's version wins. The kept copy would be stored later
    // and overwrite it through the upsert.
    std::erase_if(kept, [window](const Message& message) {
      return std::any_of(window.begin(), window.end(),
                         [&](const Message& other) { return other.client_msg_id == message.client_msg_id; });
    });
    // Clearing comes before storing because an existing row would keep its old position. In an
    // emptied channel the positions start again at 1.
    if (Result<void> cleared = statements_->clear_channel.run(connection_, channel_id); !cleared) return cleared;
    // Window first, kept messages after it: the order of storing becomes the order of loading.
    // Each message is stored under its own channel_id, which must therefore be the channel being
    // replaced.
    for (const Message& message : window) {
      if (Result<void> stored = store_message(message); !stored) return stored;
    }
    for (const Message& message : kept) {
      if (Result<void> stored = store_message(message); !stored) return stored;
    }
    return {};
  });
}

// The arguments follow ?1 to ?14 of the upsert, so the two must change together. In a channel with
// positions 1 to 7 a new message gets 8, while storing the one at 3 again leaves it at 3. The
// columns stay in a local because SQLite keeps pointers to bound texts until the run is over.
Result<void> SqliteStore::store_message(const Message& message) {
  const sqlite::MessageColumns columns = sqlite::message_columns(message);
  return statements_->upsert_message.run(connection_, message.channel_id, message.client_msg_id, message.id,
                                         message.author_id, message.seq, message.body, columns.status,
                                         columns.created_at, columns.edited_at, columns.deleted_at, columns.reply_to,
                                         columns.forwarded_from, columns.attachments, message.sticker_id);
}

Result<std::vector<Message>> SqliteStore::load_messages_now(std::string_view channel_id) {
  std::lock_guard lock(mutex_);
  Result<sqlite::StatementUse> statement = statements_->load_messages.use(connection_, channel_id);
  if (!statement) return unexpected(std::move(statement).error());
  std::vector<Message> messages;
  // Reserves as many places as the last successful load returned, for whichever channel that was.
  // It only saves regrowing the vector; a wrong guess does not change the result.
  messages.reserve(last_load_size_);
  if (Result<void> read = read_messages(*statement, channel_id, messages); !read) {
    return unexpected(std::move(read).error());
  }
  last_load_size_ = messages.size();
  return messages;
}

Result<std::vector<Message>> SqliteStore::load_unsent_now(std::string_view channel_id) {
  std::lock_guard lock(mutex_);
  Result<sqlite::StatementUse> statement = statements_->load_unsent.use(connection_, channel_id);
  if (!statement) return unexpected(std::move(statement).error());
  std::vector<Message> messages;
  if (Result<void> read = read_messages(*statement, channel_id, messages); !read) {
    return unexpected(std::move(read).error());
  }
  return messages;
}

// Appends each remaining row to messages and leaves what was there before. After a failure the
// last element may be half filled, so callers give up the vector. The channel id is passed in
// because the queries do not select it.
Result<void> SqliteStore::read_messages(sqlite::StatementUse& statement, std::string_view channel_id,
                                        std::vector<Message>& messages) {
  for (;;) {
    Result<bool> row = statement->step();
    if (!row) return unexpected(std::move(row).error());
    if (!*row) return {};
    // Read in place: a Message is large, and every move of one costs.
    if (Result<void> read = sqlite::read_message_row(*statement, channel_id, messages.emplace_back()); !read) {
      return read;
    }
  }
}

Result<void> SqliteStore::clear_channel_now(std::string_view channel_id) {
  std::lock_guard lock(mutex_);
  return statements_->clear_channel.run(connection_, channel_id);
}

}  // namespace quelt::core
