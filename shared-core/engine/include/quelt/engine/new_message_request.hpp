#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quelt::core {

// What the core posts to the server for one outgoing message (ServerTransport::send_message).
struct NewMessageRequest {
  std::string client_msg_id;
  std::string body;
  std::optional<std::string> reply_to_message_id;
  std::optional<std::string> forward_of_message_id;
  std::vector<std::string> attachment_ids;  // ids of attachments already uploaded
  std::optional<std::string> sticker_id;

  bool operator==(const NewMessageRequest&) const = default;
};

}  // namespace quelt::core
