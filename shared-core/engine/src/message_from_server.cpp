/*
 * Turns a message from the server, whether it came in a page or in a realtime frame, into the
 * engine's own Message by moving the strings and lists out of the argument, which is why the
 * public functions take theirs by value.
 */
#include <quelt/engine/message_from_server.hpp>

#include <utility>

namespace quelt::core {

namespace {
// The fields that a page's message and a realtime frame's both carry.
template <typename Sent>
Message sent_message(Sent& server) {
  Message message;
  message.id = std::move(server.id);
  message.channel_id = std::move(server.channel_id);
  message.author_id = std::move(server.author_id);
  message.client_msg_id = std::move(server.client_msg_id);
  message.seq = server.seq;
  message.body = std::move(server.body);
  message.status = MessageStatus::sent;
  message.created_at = server.created_at;
  message.reply_to = std::move(server.reply_to);
  message.forwarded_from = std::move(server.forwarded_from);
  message.attachments = std::move(server.attachments);
  return message;
}
}  // namespace

Message message_from_server(ServerMessage server) {
  Message message = sent_message(server);
  message.edited_at = server.edited_at;
  message.deleted_at = server.deleted_at;
  return message;
}

// Nothing here sets edited_at or deleted_at, so a frame's message keeps the values that a new
// Message starts with.
Message message_from_server(MessageEvent event) { return sent_message(event); }

std::vector<Message> messages_from_server(std::vector<ServerMessage> page) {
  std::vector<Message> messages;
  messages.reserve(page.size());
  for (ServerMessage& server : page) messages.push_back(message_from_server(std::move(server)));
  return messages;
}

}  // namespace quelt::core
