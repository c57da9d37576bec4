#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quelt/core/attachment.hpp"
#include "quelt/core/forward_origin.hpp"
#include "quelt/core/reply_preview.hpp"
#include "quelt/core/timestamp.hpp"

namespace quelt::core {

// Delivery state of a message, in declaration order.
enum class MessageStatus { sending, sent, failed };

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

}  // namespace quelt::core
