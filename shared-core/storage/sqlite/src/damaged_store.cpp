// SqliteStore::open_setting_damage_aside: a damaged store is moved aside, and a fresh one takes
// its place with the unsent messages it still gives.
#include <quelt/sqlite/sqlite_store.hpp>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "message_columns.hpp"
#include "sqlite_statement.hpp"

namespace quelt::core {

namespace {

// Columns 0 to 12 as read_message_row reads them, then the row's channel, position and rowid.
constexpr std::string_view row_columns =
    "SELECT id, author_id, client_msg_id, seq, body, status, created_at,\n"
    "edited_at, deleted_at, reply_to, forwarded_from, attachments, sticker_id, channel_id, rowid_order, rowid\n"
    "FROM messages NOT INDEXED ";
// The table in rowid order from a rowid on, without an index, which may be the damaged part.
constexpr std::string_view rows_from_sql = "WHERE rowid >= ?1 ORDER BY rowid";
// One row by its rowid: a lookup from the table's root, which reaches intact pages past a
// damaged one.
constexpr std::string_view row_at_sql = "WHERE rowid = ?1";
// The highest rowid in use, along the table's rightmost pages.
constexpr std::string_view highest_rowid_sql = "SELECT max(rowid) FROM messages";
// The indexes of the messages table: each holds the rowid of every row, however the table's
// own pages read.
constexpr std::string_view indexes_sql =
    "SELECT name FROM sqlite_schema WHERE type = 'index' AND tbl_name = 'messages'";
// A file past this many rowid lookups is left with what was found: a damaged count must not
// keep the start waiting.
constexpr std::int64_t most_lookups = 1'000'000;

struct Unsent {
  Message message;
  std::int64_t position;
};

// The unsent rows of a damaged file, found by every path that still reads: the table in rowid
// order, resumed past each page that does not read by looking rows up one by one, and the rows
// that the indexes name. A row that does not read is left out.
class UnsentReader {
 public:
  explicit UnsentReader(sqlite3* connection) : connection_(connection) {}

  // In each channel's stored order.
  std::vector<Message> read() {
    std::int64_t last = highest_rowid();
    for (const std::string& index : index_names()) {
      for (const std::int64_t rowid : rowids_in(index)) {
        last = std::max(last, rowid);
        if (!seen_.contains(rowid)) look_up(rowid);
      }
    }
    scan_from(1, last);
    std::vector<Unsent> found;
    for (auto& [rowid, unsent] : unsent_) found.push_back(std::move(unsent));
    std::stable_sort(found.begin(), found.end(), [](const Unsent& a, const Unsent& b) {
      return a.message.channel_id != b.message.channel_id ? a.message.channel_id < b.message.channel_id
                                                          : a.position < b.position;
    });
    std::vector<Message> messages;
    messages.reserve(found.size());
    for (Unsent& unsent : found) messages.push_back(std::move(unsent.message));
    return messages;
  }

 private:
  // Scans forward from `rowid`; where a page does not read, looks the rows after the last one
  // read up one by one until one reads, and scans on from there, up to `last`.
  void scan_from(std::int64_t rowid, std::int64_t last) {
    Result<sqlite::Statement> scan =
        sqlite::Statement::prepare(connection_, std::string(row_columns) + std::string(rows_from_sql));
    if (!scan) return;
    std::int64_t next = rowid;
    while (next <= last && lookups_ < most_lookups) {
      scan->reset();
      if (!scan->bind_all(next)) return;
      bool broke = false;
      for (;;) {
        Result<bool> row = scan->step();
        if (!row) {
          broke = true;
          break;
        }
        if (!*row) return;
        const std::int64_t at = scan->integer(15).value_or(next);
        take(*scan, at);
        if (at >= next) next = at + 1;
      }
      if (!broke) return;
      // The page after the last row read does not read: find the first row past it that does.
      while (next <= last && lookups_ < most_lookups && !look_up(next)) ++next;
      ++next;
    }
  }

  // Whether the row at `rowid` read (a rowid that holds no row does not).
  bool look_up(std::int64_t rowid) {
    ++lookups_;
    if (!lookup_) {
      Result<sqlite::Statement> prepared =
          sqlite::Statement::prepare(connection_, std::string(row_columns) + std::string(row_at_sql));
      if (!prepared) return false;
      lookup_.emplace(std::move(*prepared));
    }
    lookup_->reset();
    if (!lookup_->bind_all(rowid)) return false;
    Result<bool> row = lookup_->step();
    if (!row || !*row) return false;
    take(*lookup_, rowid);
    return true;
  }

  void take(const sqlite::Statement& row, std::int64_t rowid) {
    if (!seen_.insert(rowid).second) return;
    Result<std::string_view> status = row.text(5);
    if (!status || *status == "sent") return;
    Result<std::string_view> channel_id = row.text(13);
    if (!channel_id) return;
    Unsent unsent{Message{}, row.integer(14).value_or(0)};
    if (sqlite::read_message_row(row, *channel_id, unsent.message)) unsent_.emplace(rowid, std::move(unsent));
  }

  std::vector<std::string> index_names() {
    std::vector<std::string> names;
    Result<sqlite::Statement> statement = sqlite::Statement::prepare(connection_, indexes_sql);
    while (statement) {
      Result<bool> row = statement->step();
      if (!row || !*row) break;
      if (Result<std::string_view> name = statement->text(0)) names.emplace_back(*name);
    }
    return names;
  }

  // The rowids the index holds, in its order, until a page of it does not read.
  std::vector<std::int64_t> rowids_in(const std::string& index) {
    std::vector<std::int64_t> rowids;
    std::string quoted = "\"";
    for (const char c : index) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    quoted += '"';
    Result<sqlite::Statement> statement =
        sqlite::Statement::prepare(connection_, "SELECT rowid FROM messages INDEXED BY " + quoted);
    while (statement && rowids.size() < static_cast<std::size_t>(most_lookups)) {
      Result<bool> row = statement->step();
      if (!row || !*row) break;
      if (Result<std::int64_t> rowid = statement->integer(0)) rowids.push_back(*rowid);
    }
    return rowids;
  }

  // 0 when the table is empty or its rightmost pages do not read.
  std::int64_t highest_rowid() {
    Result<sqlite::Statement> statement = sqlite::Statement::prepare(connection_, highest_rowid_sql);
    if (!statement) return 0;
    Result<bool> row = statement->step();
    if (!row || !*row) return 0;
    return statement->integer(0).value_or(0);
  }

  sqlite3* connection_;
  std::optional<sqlite::Statement> lookup_;
  std::set<std::int64_t> seen_;
  std::map<std::int64_t, Unsent> unsent_;  // by rowid
  std::int64_t lookups_ = 0;
};

// The messages not sent yet that the damaged file still gives, read-only.
std::vector<Message> readable_unsent(const std::string& file) {
  std::vector<Message> messages;
  sqlite3* connection = nullptr;
  if (sqlite3_open_v2(file.c_str(), &connection, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK) {
    messages = UnsentReader(connection).read();
  }
  sqlite3_close(connection);
  return messages;
}

constexpr const char* companions[] = {"-wal", "-shm"};

// Renames a store file and its log and shared-memory files; on a failure puts back what it
// moved, so the file and its log never part.
Result<void, std::string> move_store(const std::string& from, const std::string& to) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::rename(from, to, error);
  if (error) return unexpected(error.message());
  std::vector<const char*> moved;
  for (const char* companion : companions) {
    if (!fs::exists(from + companion, error)) continue;
    fs::rename(from + companion, to + companion, error);
    if (error) {
      const std::string why = error.message();
      for (const char* back : moved) fs::rename(to + back, from + back, error);
      fs::rename(to, from, error);
      return unexpected(why);
    }
    moved.push_back(companion);
  }
  return {};
}

void remove_store(const std::string& file) {
  std::error_code error;
  std::filesystem::remove(file, error);
  for (const char* companion : companions) std::filesystem::remove(file + companion, error);
}

// Renames the file and its companions to the first free "<file>.damaged" name; gives that
// name, or why it could not.
Result<std::string, std::string> set_aside(const std::string& file) {
  namespace fs = std::filesystem;
  for (int n = 1; n <= 1000; ++n) {
    const std::string target = file + (n == 1 ? ".damaged" : ".damaged-" + std::to_string(n));
    std::error_code error;
    if (fs::exists(target, error) || fs::exists(target + "-wal", error) || error) continue;
    if (Result<void, std::string> moved = move_store(file, target); !moved) return unexpected(moved.error());
    return target;
  }
  return unexpected(std::string("no free name beside it"));
}

}  // namespace

Result<SqliteStore::Opened> SqliteStore::open_setting_damage_aside(std::string_view path) {
  {
    // A start that stopped between setting the damaged file aside and moving the fresh one in
    // left the fresh one, made whole before the damaged file moved, where the file is missing.
    const std::string file(path);
    std::error_code error;
    if (!std::filesystem::exists(file, error) && std::filesystem::exists(file + ".fresh", error)) {
      (void)move_store(file + ".fresh", file);
    }
  }
  Result<std::unique_ptr<SqliteStore>, OpenFailure> opened = open_or_why(path);
  if (opened) return Opened{std::move(*opened), std::nullopt, 0};
  if (!opened.error().damaged) return unexpected(std::move(opened).error().error);
  const CoreError damage = std::move(opened).error().error;
  // A damaged file was opened, so its path is valid and absolute already.
  const std::string file = std::filesystem::absolute(std::filesystem::path(path)).string();
  const std::vector<Message> unsent = readable_unsent(file);
  // The fresh store is made whole under its own name first and takes the file's place last, so
  // that a failure on the way (a full disk, say) leaves the damaged file for the next start.
  const std::string fresh_file = file + ".fresh";
  remove_store(fresh_file);  // left by a start that stopped half way
  {
    Result<std::unique_ptr<SqliteStore>, OpenFailure> fresh = open_or_why(fresh_file);
    if (!fresh) {
      remove_store(fresh_file);
      return unexpected(std::move(fresh).error().error);
    }
    Result<void> carried = unsent.empty() ? Result<void>{} : (*fresh)->carry_over(unsent);
    fresh->reset();  // closed, so its log is folded into the file before the rename
    if (!carried) {
      remove_store(fresh_file);
      return unexpected(std::move(carried).error());
    }
  }
  Result<std::string, std::string> moved = set_aside(file);
  if (!moved) {
    remove_store(fresh_file);
    return fail(CoreError::Storage,
                damage.message() + " (the damaged store could not be set aside: " + moved.error() + ")");
  }
  if (Result<void, std::string> placed = move_store(fresh_file, file); !placed) {
    remove_store(fresh_file);
    (void)move_store(*moved, file);
    return fail(CoreError::Storage, damage.message() + " (the fresh store could not take its place: " +
                                        placed.error() + ")");
  }
  Result<std::unique_ptr<SqliteStore>, OpenFailure> fresh = open_or_why(file);
  if (!fresh) return unexpected(std::move(fresh).error().error);
  return Opened{std::move(*fresh), std::move(*moved), unsent.size()};
}

}  // namespace quelt::core
