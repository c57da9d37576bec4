/*
 * Describes a message in the form the server sends it and how its JSON maps onto the members. The
 * two parse functions share the one key table, one for an array of records and one for a single
 * record. Reading stops at the first failure and returns a JsonError in place of the records.
 */
#pragma once

#include <quelt/base/result.hpp>
#include <quelt/json/json_error.hpp>
#include <quelt/json/json_read.hpp>
#include <quelt/records/attachment.hpp>
#include <quelt/records/forward_origin.hpp>
#include <quelt/records/reply_preview.hpp>
#include <quelt/time/timestamp.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace quelt::core {

// A message as the server sends it: message pages and the reply to a sent message.
struct ServerMessage {
  std::string id;
  std::string channel_id;
  std::string author_id;
  std::string client_msg_id;
  std::int64_t seq = 0;
  std::string body;
  // Not optional, unlike the time in the client's own Message: a server message without a creation
  // time fails to read.
  Timestamp created_at;
  std::optional<Timestamp> edited_at;
  std::optional<Timestamp> deleted_at;
  std::optional<ReplyPreview> reply_to;
  std::optional<ForwardOrigin> forwarded_from;
  std::vector<Attachment> attachments;

  bool operator==(const ServerMessage&) const = default;
};

template <>
struct JsonRecord<ServerMessage> {
  static constexpr std::string_view expecting = "struct ServerMessage";
  // The order of the keys matters as well as their names, since a record in array form is read by
  // position. The edit and delete times use a different key rule from the optional members after
  // them, so keep the two kinds apart when adding a key.
  static constexpr auto keys = std::tuple(
      required_key("id", &ServerMessage::id), required_key("channel_id", &ServerMessage::channel_id),
      required_key("author_id", &ServerMessage::author_id),
      required_key("client_msg_id", &ServerMessage::client_msg_id), required_key("seq", &ServerMessage::seq),
      required_key("body", &ServerMessage::body), required_key("created_at", &ServerMessage::created_at),
      optional_key("edited_at", &ServerMessage::edited_at), optional_key("deleted_at", &ServerMessage::deleted_at),
      optional_defaulted_key("reply_to", &ServerMessage::reply_to),
      optional_defaulted_key("forwarded_from", &ServerMessage::forwarded_from),
      defaulted_key("attachments", &ServerMessage::attachments));
};

// Reply bodies: a message page (a JSON array) and the server's copy of a sent message.
Result<std::vector<ServerMessage>, JsonError> parse_server_messages(std::string_view body);
Result<ServerMessage, JsonError> parse_server_message(std::string_view body);

}  // namespace quelt::core
