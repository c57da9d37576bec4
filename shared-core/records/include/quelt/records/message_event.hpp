#pragma once

#include <quelt/base/result.hpp>
#include <quelt/json/json_content.hpp>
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

// A new message pushed over the realtime connection (the "message" frame).
struct MessageEvent {
  std::string id;
  std::string channel_id;
  std::string author_id;
  std::string client_msg_id;
  std::int64_t seq = 0;
  std::string body;
  Timestamp created_at;
  std::optional<ReplyPreview> reply_to;
  std::optional<ForwardOrigin> forwarded_from;
  std::vector<Attachment> attachments;

  bool operator==(const MessageEvent&) const = default;
};

template <>
struct JsonRecord<MessageEvent> {
  static constexpr std::string_view expecting = "struct MessageEvent";
  static constexpr auto keys =
      std::tuple(required_key("id", &MessageEvent::id), required_key("channel_id", &MessageEvent::channel_id),
                 required_key("author_id", &MessageEvent::author_id),
                 required_key("client_msg_id", &MessageEvent::client_msg_id), required_key("seq", &MessageEvent::seq),
                 required_key("body", &MessageEvent::body), required_key("created_at", &MessageEvent::created_at),
                 optional_defaulted_key("reply_to", &MessageEvent::reply_to),
                 optional_defaulted_key("forwarded_from", &MessageEvent::forwarded_from),
                 defaulted_key("attachments", &MessageEvent::attachments));
};

// Reads the buffered content of a "message" frame (its entries other than "type", or its
// values after the tag), which it consumes. Errors carry no position.
Result<MessageEvent, JsonError> deserialize_message_event(JsonContent& content);

}  // namespace quelt::core
