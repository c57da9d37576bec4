/*
 * Turns SQLite's C calls into Results, where a failure carries a Storage error, mostly in the
 * connection's own words. A statement is prepared once, then goes through rounds of bind, step,
 * column reads and reset. The reads ask for a value's storage class before taking it, since SQLite
 * would otherwise convert a mismatch silently. The connection keeps only its latest error, so the
 * wording is fetched right after the call that failed.
 */
#include "sqlite_statement.hpp"

#include <quelt/json/utf8.hpp>

#include <limits>

namespace quelt::core::sqlite {

namespace {

const char* class_name(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "an integer";
    case SQLITE_FLOAT: return "a real";
    case SQLITE_BLOB: return "a blob";
    case SQLITE_NULL: return "null";
    default: return "text";
  }
}

}  // namespace

CoreError last_error(sqlite3* connection) { return CoreError(CoreError::Storage, sqlite3_errmsg(connection)); }

Result<void> execute(sqlite3* connection, const char* sql) {
  if (sqlite3_exec(connection, sql, nullptr, nullptr, nullptr) != SQLITE_OK) return unexpected(last_error(connection));
  return {};
}

Result<Statement> Statement::prepare(sqlite3* connection, std::string_view sql) {
  sqlite3_stmt* statement = nullptr;
  // SQLite takes the length as an int. A larger size could turn negative in the cast below, and a
  // negative length means "read up to the first NUL".
  if (sql.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return fail(CoreError::Storage, "statement too long");
  }
  if (sqlite3_prepare_v2(connection, sql.data(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK) {
    return unexpected(last_error(connection));
  }
  return Statement(connection, statement);
}

int Statement::bind(int index, std::string_view text) {
  // SQLITE_STATIC makes SQLite keep the pointer and not copy the bytes, so the text must stay in
  // place until reset() drops it. The length is passed because a view need not end in a NUL.
  return sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

int Statement::bind(int index, std::int64_t value) {
  return sqlite3_bind_int64(statement_, index, static_cast<sqlite3_int64>(value));
}

int Statement::bind(int index, const std::optional<std::string>& text) {
  return text ? bind(index, std::string_view(*text)) : sqlite3_bind_null(statement_, index);
}

Result<bool> Statement::step() {
  switch (sqlite3_step(statement_)) {
    case SQLITE_ROW: return true;
    case SQLITE_DONE: return false;
    default: return unexpected(last_error(connection_));
  }
}

Result<void> Statement::run() {
  for (;;) {
    Result<bool> row = step();
    if (!row) return unexpected(std::move(row).error());
    if (!*row) return {};
  }
}

std::string Statement::column_label(int column) const {
  std::string label = "column " + std::to_string(column);
  // SQLite can give no name, for instance when memory runs out; the label is then the bare number.
  if (const char* name = sqlite3_column_name(statement_, column)) label.append(" (").append(name).append(")");
  return label;
}

CoreError Statement::wrong_class(int column, const char* expected) const {
  std::string text = column_label(column);
  text.append(" holds ").append(class_name(sqlite3_column_type(statement_, column)));
  text.append(", not ").append(expected);
  return CoreError(CoreError::Storage, std::move(text));
}

void Statement::reset() noexcept {
  // The run's own failure was reported by step(); reset only repeats it.
  sqlite3_reset(statement_);
  // sqlite3_reset leaves the bindings as they were, so they are dropped separately.
  sqlite3_clear_bindings(statement_);
}

Result<std::string_view> Statement::text(int column) const {
  if (sqlite3_column_type(statement_, column) != SQLITE_TEXT) return unexpected(wrong_class(column, "text"));
  // The text is fetched before its size, so that the size counts the bytes of the UTF-8 form just
  // returned.
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement_, column));
  std::string_view value(bytes, size);
  if (!is_utf8(value)) {
    return fail(CoreError::Storage, column_label(column) + " holds text that is not UTF-8");
  }
  return value;
}

Result<std::optional<std::string_view>> Statement::optional_text(int column) const {
  if (sqlite3_column_type(statement_, column) == SQLITE_NULL) return std::optional<std::string_view>();
  Result<std::string_view> value = text(column);
  if (!value) return unexpected(std::move(value).error());
  return std::optional<std::string_view>(*value);
}

Result<std::int64_t> Statement::integer(int column) const {
  // Strict on purpose of the class: a real 3.0 fails here, where sqlite3_column_int64 alone would
  // give 3.
  if (sqlite3_column_type(statement_, column) != SQLITE_INTEGER) return unexpected(wrong_class(column, "an integer"));
  return static_cast<std::int64_t>(sqlite3_column_int64(statement_, column));
}

}  // namespace quelt::core::sqlite
