#include "message_columns.hpp"

#include <utility>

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

std::string_view status_text(MessageStatus status) {
  switch (status) {
    case MessageStatus::sent: return "sent";
    case MessageStatus::failed: return "failed";
    case MessageStatus::sending: break;
  }
  return "sending";
}

MessageStatus status_from_text(std::string_view text) {
  if (text == "sent") return MessageStatus::sent;
  if (text == "failed") return MessageStatus::failed;
  return MessageStatus::sending;
}

std::optional<Timestamp> time_from_text(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  Result<Timestamp, TimestampError> time = parse_timestamp(*text);
  if (!time) return std::nullopt;
  return *time;
}

}  // namespace

MessageColumns message_columns(const Message& message) {
  MessageColumns columns;
  columns.created_at = time_text(message.created_at);
  columns.edited_at = time_text(message.edited_at);
  columns.deleted_at = time_text(message.deleted_at);
  if (message.reply_to) {
    std::string text;
    text.reserve(json_buffer);
    serialize_reply_preview(text, *message.reply_to);
    columns.reply_to = std::move(text);
  }
  if (message.forwarded_from) {
    std::string text;
    text.reserve(json_buffer);
    serialize_forward_origin(text, *message.forwarded_from);
    columns.forwarded_from = std::move(text);
  }
  columns.attachments.reserve(json_buffer);
  serialize_attachments(columns.attachments, message.attachments);
  columns.status = status_text(message.status);
  return columns;
}

Result<void> read_message_row(const Statement& row, std::string_view channel_id, Message& message) {
  RowReader read(row);
  message.channel_id = channel_id;
  message.id = read.optional_text(0);
  message.author_id = read.text(1);
  message.client_msg_id = read.text(2);
  message.seq = read.integer(3);
  message.body = read.text(4);
  message.status = status_from_text(read.text(5));
  message.created_at = time_from_text(read.optional_text(6));
  message.edited_at = time_from_text(read.optional_text(7));
  message.deleted_at = time_from_text(read.optional_text(8));
  message.reply_to = reply_preview_column_or_none(read.optional_text(9));
  message.forwarded_from = forward_origin_column_or_none(read.optional_text(10));
  message.attachments = attachments_column_or_empty(read.optional_text(11));
  message.sticker_id = read.optional_text(12);
  if (std::optional<CoreError> error = read.take_error()) return unexpected(std::move(*error));
  return {};
}

}  // namespace quelt::core::sqlite
