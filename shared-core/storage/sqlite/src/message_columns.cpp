/*
 * Converts between a Message and its row in both directions. On the way in, message_columns
 * formats times as RFC 3339 text and nested records as JSON. On the way out, read_message_row
 * takes columns by position and passes their texts to parsers that fall back to a default, so an
 * unreadable value costs one field, while an error held by the RowReader fails the row.
 */
#include "message_columns.hpp"

#include <utility>
#include <vector>

#include <quelt/json/json_writer.hpp>
#include <quelt/records/attachment.hpp>
#include <quelt/records/forward_origin.hpp>
#include <quelt/records/reply_preview.hpp>
#include <quelt/time/timestamp.hpp>

namespace quelt::core::sqlite {

namespace {

// JSON column texts start with room for a typical record.
constexpr std::size_t json_buffer = 128;

std::optional<std::string> time_text(const std::optional<Timestamp>& time) {
  if (!time) return std::nullopt;
  return format_rfc3339(*time);
}

// A JSON column's text: the record's written form.
template <typename T>
std::string json_text(const T& value) {
  std::string text;
  text.reserve(json_buffer);
  write_json(text, value);
  return text;
}

}  // namespace

// An unparsable text and NULL become indistinguishable here, and message_columns then gives no
// value for either.
std::optional<Timestamp> time_column_or_none(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  Result<Timestamp, TimestampError> time = parse_timestamp(*text);
  if (!time) return std::nullopt;
  return *time;
}

// The fallback agrees with the messages_unsent index and the damaged-store reader, which both
// count any status but 'sent' as unsent.
MessageStatus status_column(std::string_view text) {
  return json_named_value<MessageStatus>(text).value_or(MessageStatus::sending);
}

MessageColumns message_columns(const Message& message) {
  MessageColumns columns;
  columns.created_at = time_text(message.created_at);
  columns.edited_at = time_text(message.edited_at);
  columns.deleted_at = time_text(message.deleted_at);
  if (message.reply_to) columns.reply_to = json_text(*message.reply_to);
  if (message.forwarded_from) columns.forwarded_from = json_text(*message.forwarded_from);
  // Set even for an empty list, since the column is NOT NULL; an absent reply or forward stays
  // nullopt.
  columns.attachments = json_text(message.attachments);
  columns.status = json_name(message.status);
  return columns;
}

Result<void> read_message_row(const Statement& row, std::string_view channel_id, Message& message) {
  // The positions must match each SELECT that feeds this, including row_columns in
  // damaged_store.cpp, which puts its own extra columns from 13 on.
  RowReader read(row);
  message.channel_id = channel_id;
  message.id = read.optional_text(0);
  message.author_id = read.text(1);
  message.client_msg_id = read.text(2);
  message.seq = read.integer(3);
  message.body = read.text(4);
  message.status = status_column(read.text(5));
  message.created_at = time_column_or_none(read.optional_text(6));
  message.edited_at = time_column_or_none(read.optional_text(7));
  message.deleted_at = time_column_or_none(read.optional_text(8));
  message.reply_to = json_column_or_none<ReplyPreview>(read.optional_text(9));
  message.forwarded_from = json_column_or_none<ForwardOrigin>(read.optional_text(10));
  message.attachments =
      json_column_or_none<std::vector<Attachment>>(read.optional_text(11)).value_or(std::vector<Attachment>{});
  message.sticker_id = read.optional_text(12);
  // Asked once, after the last column: a failed read does not stop the ones below it, and an
  // earlier check would miss their errors.
  if (std::optional<CoreError> error = read.take_error()) return unexpected(std::move(*error));
  return {};
}

}  // namespace quelt::core::sqlite
