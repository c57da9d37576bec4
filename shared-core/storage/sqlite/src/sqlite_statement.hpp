#pragma once

// One prepared statement, finalized when it goes away, with the binding and the strict column
// reads that the store's operations share, and the store's statements kept prepared between
// operations.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <sqlite3.h>

#include <quelt/base/result.hpp>
#include <quelt/engine/core_error.hpp>

namespace quelt::core::sqlite {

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
  // Ends the current run (a read transaction of its own ends with it) and drops the bindings,
  // so that no pointer to the caller's texts stays behind; the statement can run again.
  void reset() noexcept;

  // Reads of the current row. A value of another storage class fails; so does text that is
  // not UTF-8. Texts point into the row: valid until the statement steps again or is reset.
  Result<std::string_view> text(int column) const;
  Result<std::optional<std::string_view>> optional_text(int column) const;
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

// One use of a kept statement: bound on the way in, reset on the way out, whichever way the
// operation leaves.
class StatementUse {
 public:
  explicit StatementUse(Statement& statement) noexcept : statement_(&statement) {}
  StatementUse(StatementUse&& other) noexcept : statement_(std::exchange(other.statement_, nullptr)) {}
  StatementUse& operator=(StatementUse&&) = delete;
  StatementUse(const StatementUse&) = delete;
  StatementUse& operator=(const StatementUse&) = delete;
  ~StatementUse() {
    if (statement_) statement_->reset();
  }

  Statement& operator*() const noexcept { return *statement_; }
  Statement* operator->() const noexcept { return statement_; }

 private:
  Statement* statement_;
};

// A statement prepared at its first use and kept for the connection's life. A failed prepare
// keeps nothing, so the next use tries again. Used under the store's mutex only.
class KeptStatement {
 public:
  explicit KeptStatement(std::string_view sql) noexcept : sql_(sql) {}

  // The statement with the values bound to ?1, ?2, ... in order.
  template <typename... Values>
  Result<StatementUse> use(sqlite3* connection, const Values&... values) {
    if (!statement_) {
      Result<Statement> prepared = Statement::prepare(connection, sql_);
      if (!prepared) return unexpected(std::move(prepared).error());
      statement_.emplace(std::move(*prepared));
    }
    StatementUse use(*statement_);
    if (Result<void> bound = use->bind_all(values...); !bound) return unexpected(std::move(bound).error());
    return use;
  }

  // Runs a statement that gives no rows with the values bound.
  template <typename... Values>
  Result<void> run(sqlite3* connection, const Values&... values) {
    Result<StatementUse> use = this->use(connection, values...);
    if (!use) return unexpected(std::move(use).error());
    return (*use)->run();
  }

 private:
  std::string_view sql_;
  std::optional<Statement> statement_;
};

// Reads the columns of one row in turn and keeps the first failure (whose read gives an
// empty value). Check take_error() once the row is read.
class RowReader {
 public:
  explicit RowReader(const Statement& row) : row_(&row) {}

  std::string_view text(int column) { return keep(row_->text(column)); }
  std::optional<std::string_view> optional_text(int column) { return keep(row_->optional_text(column)); }
  std::int64_t integer(int column) { return keep(row_->integer(column)); }
  std::optional<CoreError> take_error() { return std::exchange(error_, std::nullopt); }

 private:
  template <typename T>
  T keep(Result<T> value) {
    if (error_ || value) return value ? *value : T{};
    error_ = std::move(value).error();
    return T{};
  }

  const Statement* row_;
  std::optional<CoreError> error_;
};

}  // namespace quelt::core::sqlite
