// The schema batch, the column ladder that brings older messages tables up to date, and the index
// of the messages' order.
#include <algorithm>
#include <string>
#include <vector>

#include <quelt/sqlite/sqlite_store.hpp>
#include "sqlite_statement.hpp"

namespace quelt::core {

namespace {

constexpr const char* schema_batch =
    "CREATE TABLE IF NOT EXISTS channels (id TEXT PRIMARY KEY, workspace_id TEXT NOT NULL, name TEXT NOT NULL, "
    "kind TEXT NOT NULL);\n"
    "CREATE TABLE IF NOT EXISTS messages (channel_id TEXT NOT NULL, client_msg_id TEXT NOT NULL, id TEXT, "
    "author_id TEXT NOT NULL, seq INTEGER NOT NULL, body TEXT NOT NULL, status TEXT NOT NULL, created_at TEXT, "
    "edited_at TEXT, deleted_at TEXT, reply_to TEXT, forwarded_from TEXT, attachments TEXT NOT NULL DEFAULT '[]', "
    "sticker_id TEXT, rowid_order INTEGER, PRIMARY KEY (channel_id, client_msg_id));\n"
    "CREATE TABLE IF NOT EXISTS sync_state (channel_id TEXT PRIMARY KEY, last_seq INTEGER NOT NULL, "
    "last_read INTEGER NOT NULL DEFAULT 0);";

// A channel's messages in their order, and its next position, without a sort or a scan; its
// messages not sent yet (the outbox) the same way, from an index that holds only them. A table
// that lacks the column gets no index: its statements fail as they did.
constexpr const char* order_index =
    "CREATE INDEX IF NOT EXISTS messages_in_order ON messages (channel_id, rowid_order);\n"
    "CREATE INDEX IF NOT EXISTS messages_unsent ON messages (channel_id, rowid_order) WHERE status <> 'sent';";

// Columns that later versions added to messages, in the order they are added when missing.
struct AddedColumn {
  const char* name;
  const char* declaration;
};
constexpr AddedColumn column_ladder[] = {
    {"edited_at", "TEXT"},
    {"deleted_at", "TEXT"},
    {"reply_to", "TEXT"},
    {"forwarded_from", "TEXT"},
    {"attachments", "TEXT NOT NULL DEFAULT '[]'"},
    {"sticker_id", "TEXT"},
};

Result<std::vector<std::string>> message_column_names(sqlite3* connection) {
  Result<sqlite::Statement> statement =
      sqlite::Statement::prepare(connection, "SELECT name FROM pragma_table_info('messages')");
  if (!statement) return unexpected(std::move(statement).error());
  std::vector<std::string> names;
  for (;;) {
    Result<bool> row = statement->step();
    if (!row) return unexpected(std::move(row).error());
    if (!*row) break;
    Result<std::string_view> name = statement->text(0);
    if (!name) return unexpected(std::move(name).error());
    names.emplace_back(*name);
  }
  return names;
}

}  // namespace

Result<void> SqliteStore::migrate(sqlite3* connection) {
  if (Result<void> created = sqlite::execute(connection, schema_batch); !created) return created;
  Result<std::vector<std::string>> names = message_column_names(connection);
  if (!names) return unexpected(std::move(names).error());
  for (const AddedColumn& column : column_ladder) {
    if (std::find(names->begin(), names->end(), column.name) != names->end()) continue;
    const std::string alter =
        std::string("ALTER TABLE messages ADD COLUMN ") + column.name + " " + column.declaration + ";";
    if (Result<void> added = sqlite::execute(connection, alter.c_str()); !added) return added;
  }
  if (std::find(names->begin(), names->end(), "rowid_order") == names->end()) return {};
  return sqlite::execute(connection, order_index);
}

}  // namespace quelt::core
