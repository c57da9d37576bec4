#pragma once

// How a Message becomes the column values of the messages table, and a row of the
// load_messages statement becomes a Message again.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <quelt/base/result.hpp>
#include <quelt/json/json_read.hpp>
#include <quelt/records/message.hpp>
#include <quelt/time/timestamp.hpp>
#include "sqlite_statement.hpp"

namespace quelt::core::sqlite {

// The column values that are not the record's own texts and numbers.
struct MessageColumns {
  std::optional<std::string> created_at;
  std::optional<std::string> edited_at;
  std::optional<std::string> deleted_at;
  std::optional<std::string> reply_to;
  std::optional<std::string> forwarded_from;
  std::string attachments;
  std::string_view status;
};

MessageColumns message_columns(const Message& message);

// The lenient reading of stored texts: a row is never lost to a text that does not read (one
// an older or another program left). NULL or such a text gives none, an unknown status sending.
template <typename T>
std::optional<T> json_column_or_none(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  Result<T, JsonError> value = read_json_text<T>(*text);
  if (!value) return std::nullopt;
  return std::move(*value);
}
std::optional<Timestamp> time_column_or_none(std::optional<std::string_view> text);
MessageStatus status_column(std::string_view text);

// One row of "SELECT id, author_id, client_msg_id, seq, body, status, created_at, edited_at,
// deleted_at, reply_to, forwarded_from, attachments, sticker_id". Texts and numbers of the
// wrong storage class fail the row; stored texts that do not read are read leniently as above
// (no attachments for the list). Fills `message`, a fresh record, in place; after a failure
// its fields are unspecified.
Result<void> read_message_row(const Statement& row, std::string_view channel_id, Message& message);

}  // namespace quelt::core::sqlite
