/*
 * Feeds arbitrary bytes to the server page reader, then round-trips the parts of each accepted
 * message and the client Message built from it.
 */
#include "round_trip.hpp"

#include <quelt/core/server_message.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quelt::core;
  auto page = parse_server_messages(fuzz::input_text(data, size));
  if (!page) return 0;
  for (ServerMessage& server : *page) {
    fuzz::check_round_trip(server.reply_to);
    fuzz::check_round_trip(server.forwarded_from);
    fuzz::check_round_trip(server.attachments);
    // The client's copy of a server message must survive the snapshot's writer and the
    // browser store's reader.
    Message message;
    // The moves have to follow the checks above, which still read the reply, forward and
    // attachments from the server's record.
    message.id = std::move(server.id);
    message.channel_id = std::move(server.channel_id);
    message.author_id = std::move(server.author_id);
    message.client_msg_id = std::move(server.client_msg_id);
    message.seq = server.seq;
    message.body = std::move(server.body);
    // A Message starts out as sending; one that came from the server counts as sent.
    message.status = MessageStatus::sent;
    message.created_at = server.created_at;
    message.edited_at = server.edited_at;
    message.deleted_at = server.deleted_at;
    message.reply_to = std::move(server.reply_to);
    message.forwarded_from = std::move(server.forwarded_from);
    message.attachments = std::move(server.attachments);
    fuzz::check_round_trip(message);
  }
  return 0;
}
