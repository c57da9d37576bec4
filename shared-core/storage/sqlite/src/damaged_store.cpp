// SqliteStore::open_setting_damage_aside: a damaged store is moved aside, and a fresh one takes
// its place with the unsent messages it still gives.
#include <quelt/sqlite/sqlite_store.hpp>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "message_columns.hpp"
#include "sqlite_statement.hpp"

namespace quelt::core {

namespace {

// Read without an index, which may be the damaged part; columns 0 to 12 as read_message_row reads them.
constexpr std::string_view unsent_sql =
    "SELECT id, author_id, client_msg_id, seq, body, status, created_at,\n"
    "edited_at, deleted_at, reply_to, forwarded_from, attachments, sticker_id, channel_id, rowid_order\n"
    "FROM messages NOT INDEXED WHERE status <> 'sent'";

struct Unsent {
  Message message;
  std::int64_t position;
};

// The messages not sent yet that the damaged file still gives, read-only and row by row until
// a read fails; a row that does not read is left out. In each channel's stored order.
std::vector<Message> readable_unsent(const std::string& file) {
  std::vector<Unsent> found;
  sqlite3* connection = nullptr;
  if (sqlite3_open_v2(file.c_str(), &connection, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK) {
    Result<sqlite::Statement> statement = sqlite::Statement::prepare(connection, unsent_sql);
    while (statement) {
      Result<bool> row = statement->step();
      if (!row || !*row) break;
      Result<std::string_view> channel_id = statement->text(13);
      if (!channel_id) continue;
      Unsent unsent{Message{}, statement->integer(14).value_or(0)};
      if (sqlite::read_message_row(*statement, *channel_id, unsent.message)) found.push_back(std::move(unsent));
    }
  }
  sqlite3_close(connection);
  std::stable_sort(found.begin(), found.end(), [](const Unsent& a, const Unsent& b) {
    return a.message.channel_id != b.message.channel_id ? a.message.channel_id < b.message.channel_id
                                                        : a.position < b.position;
  });
  std::vector<Message> messages;
  messages.reserve(found.size());
  for (Unsent& unsent : found) messages.push_back(std::move(unsent.message));
  return messages;
}

// Renames the file and its log and shared-memory files to the first free "<file>.damaged" name;
// gives that name, or why it could not.
Result<std::string, std::string> set_aside(const std::string& file) {
  namespace fs = std::filesystem;
  for (int n = 1; n <= 1000; ++n) {
    const std::string target = file + (n == 1 ? ".damaged" : ".damaged-" + std::to_string(n));
    std::error_code error;
    if (fs::exists(target, error) || fs::exists(target + "-wal", error) || error) continue;
    fs::rename(file, target, error);
    if (error) return unexpected(error.message());
    for (const char* companion : {"-wal", "-shm"}) {
      if (!fs::exists(file + companion, error)) continue;
      fs::rename(file + companion, target + companion, error);
      if (error) return unexpected(error.message());
    }
    return target;
  }
  return unexpected(std::string("no free name beside it"));
}

}  // namespace

Result<SqliteStore::Opened> SqliteStore::open_setting_damage_aside(std::string_view path) {
  Result<std::unique_ptr<SqliteStore>, OpenFailure> opened = open_or_why(path);
  if (opened) return Opened{std::move(*opened), std::nullopt, 0};
  if (!opened.error().damaged) return unexpected(std::move(opened).error().error);
  const CoreError damage = std::move(opened).error().error;
  // A damaged file was opened, so its path is valid and absolute already.
  const std::string file = std::filesystem::absolute(std::filesystem::path(path)).string();
  const std::vector<Message> unsent = readable_unsent(file);
  Result<std::string, std::string> moved = set_aside(file);
  if (!moved) {
    return fail(CoreError::Storage,
                damage.message() + " (the damaged store could not be set aside: " + moved.error() + ")");
  }
  Result<std::unique_ptr<SqliteStore>, OpenFailure> fresh = open_or_why(file);
  if (!fresh) return unexpected(std::move(fresh).error().error);
  if (!unsent.empty()) {
    Result<void> carried = (*fresh)->carry_over(unsent);
    if (!carried) return unexpected(std::move(carried).error());
  }
  return Opened{std::move(*fresh), std::move(*moved), unsent.size()};
}

}  // namespace quelt::core
