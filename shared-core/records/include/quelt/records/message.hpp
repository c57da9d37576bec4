#pragma once

#include <quelt/base/result.hpp>
#include <quelt/json/json_error.hpp>
#include <quelt/json/json_read.hpp>
#include <quelt/records/attachment.hpp>
#include <quelt/records/forward_origin.hpp>
#include <quelt/records/reply_preview.hpp>
#include <quelt/time/timestamp.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace quelt::core {

// Delivery state of a message, in declaration order. Its names are the only table of them:
// the JSON forms and the store's status column both read and write them here.
enum class MessageStatus { sending, sent, failed };

template <>
struct JsonNames<MessageStatus> {
  static constexpr std::array<std::string_view, 3> names = {"sending", "sent", "failed"};
};

// A message as the client holds it: in the local store and in the engine snapshot.
struct Message {
  std::optional<std::string> id;
  std::string channel_id;
  std::string author_id;
  std::string client_msg_id;
  std::int64_t seq = 0;
  std::string body;
  MessageStatus status = MessageStatus::sending;
  std::optional<Timestamp> created_at;
  std::optional<Timestamp> edited_at;
  std::optional<Timestamp> deleted_at;
  std::optional<ReplyPreview> reply_to;
  std::optional<ForwardOrigin> forwarded_from;
  std::vector<Attachment> attachments;
  std::optional<std::string> sticker_id;

  bool operator==(const Message&) const = default;
};

template <>
struct JsonRecord<Message> {
  static constexpr std::string_view expecting = "struct Message";
  static constexpr auto keys = std::tuple(
      optional_key("id", &Message::id), required_key("channel_id", &Message::channel_id),
      required_key("author_id", &Message::author_id), required_key("client_msg_id", &Message::client_msg_id),
      required_key("seq", &Message::seq), required_key("body", &Message::body),
      required_key("status", &Message::status), optional_key("created_at", &Message::created_at),
      optional_defaulted_key("edited_at", &Message::edited_at),
      optional_defaulted_key("deleted_at", &Message::deleted_at),
      optional_defaulted_key("reply_to", &Message::reply_to),
      optional_defaulted_key("forwarded_from", &Message::forwarded_from),
      defaulted_key("attachments", &Message::attachments), optional_defaulted_key("sticker_id", &Message::sticker_id));
};

// Appends the message as a compact JSON object with all fourteen keys; times in the "Z" form.
void serialize_message(std::string& out, const Message& message);
// Reads one message (the browser build's stored message arrays hold these); a list reads with
// read_json_text<std::vector<Message>>.
Result<Message, JsonError> deserialize_message(std::string_view text);

}  // namespace quelt::core
