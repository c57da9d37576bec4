#pragma once

// One prepared statement, finalized when it goes away, with the binding and the strict column
// reads that the store's operations share.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <sqlite3.h>

#include "quelt/core/core_error.hpp"
#include "quelt/core/result.hpp"

namespace quelt::core::sqlite {

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool is_utf8(std::string_view text);
// The connection's last error, as SQLite words it.
CoreError last_error(sqlite3* connection);
// Runs statements that give no rows (the schema batch, a column ladder step).
Result<void> execute(sqlite3* connection, const char* sql);

class Statement {
 public:
  static Result<Statement> prepare(sqlite3* connection, std::string_view sql);

  Statement(Statement&& other) noexcept
      : connection_(other.connection_), statement_(std::exchange(other.statement_, nullptr)) {}
  Statement& operator=(Statement&&) = delete;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement() { sqlite3_finalize(statement_); }

  // Binds ?1, ?2, ... in order: texts as text, numbers as 64-bit integers, an absent
  // optional text as NULL. The texts must outlive the statement's steps.
  template <typename... Values>
  Result<void> bind_all(const Values&... values) {
    int index = 0;
    int rc = SQLITE_OK;
    ((rc = rc == SQLITE_OK ? bind(++index, values) : rc), ...);
    if (rc != SQLITE_OK) return unexpected(last_error(connection_));
    return {};
  }

  // True while the statement has a row to read.
  Result<bool> step();
  // Steps to the end of a statement that gives no rows.
  Result<void> run();

  // Reads of the current row. A value of another storage class fails; so does text that is
  // not UTF-8.
  Result<std::string> text(int column) const;
  Result<std::optional<std::string>> optional_text(int column) const;
  Result<std::int64_t> integer(int column) const;

 private:
  Statement(sqlite3* connection, sqlite3_stmt* statement) : connection_(connection), statement_(statement) {}

  int bind(int index, std::string_view text);
  int bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
  int bind(int index, const char* text) { return bind(index, std::string_view(text)); }
  int bind(int index, std::int64_t value);
  int bind(int index, const std::optional<std::string>& text);
  std::string column_label(int column) const;
  CoreError wrong_class(int column, const char* expected) const;

  sqlite3* connection_;
  sqlite3_stmt* statement_;
};

// Prepares the statement and binds the values to ?1, ?2, ... in order.
template <typename... Values>
Result<Statement> prepare_bound(sqlite3* connection, std::string_view sql, const Values&... values) {
  Result<Statement> statement = Statement::prepare(connection, sql);
  if (!statement) return statement;
  if (Result<void> bound = statement->bind_all(values...); !bound) return unexpected(std::move(bound).error());
  return statement;
}

// Runs a statement that gives no rows with the values bound.
template <typename... Values>
Result<void> run_bound(sqlite3* connection, std::string_view sql, const Values&... values) {
  Result<Statement> statement = prepare_bound(connection, sql, values...);
  if (!statement) return unexpected(std::move(statement).error());
  return statement->run();
}

// Reads the columns of one row in turn and keeps the first failure (whose read gives an
// empty value). Check take_error() once the row is read.
class RowReader {
 public:
  explicit RowReader(const Statement& row) : row_(&row) {}

  std::string text(int column) { return keep(row_->text(column)); }
  std::optional<std::string> optional_text(int column) { return keep(row_->optional_text(column)); }
  std::int64_t integer(int column) { return keep(row_->integer(column)); }
  std::optional<CoreError> take_error() { return std::exchange(error_, std::nullopt); }

 private:
  template <typename T>
  T keep(Result<T> value) {
    if (error_ || value) return value ? std::move(*value) : T{};
    error_ = std::move(value).error();
    return T{};
  }

  const Statement* row_;
  std::optional<CoreError> error_;
};

}  // namespace quelt::core::sqlite
