/*
 * Defines the plain value that holds one pushed message, with equality over all its fields.
 */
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

// A new message pushed over the realtime connection (the "message" frame).
struct MessageEvent {
  std::string id;
  std::string channel_id;
  std::string author_id;
  std::string client_msg_id;
  std::int64_t seq = 0;
  std::string body;
  // Always present here, unlike in Message, where the creation time is optional.
  Timestamp created_at;
  std::optional<ReplyPreview> reply_to;
  std::optional<ForwardOrigin> forwarded_from;
  // An empty list, not an absent value, means no attachments.
  std::vector<Attachment> attachments;

  bool operator==(const MessageEvent&) const = default;
};

}  // namespace quelt::core
