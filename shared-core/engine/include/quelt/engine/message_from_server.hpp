#pragma once

#include <vector>

#include <quelt/records/message.hpp>
#include <quelt/records/message_event.hpp>
#include <quelt/records/server_message.hpp>

namespace quelt::core {

// The client's record of a message the server holds: all twelve fields taken over, status
// sent, no sticker id (the server's record carries none).
Message message_from_server(ServerMessage server);
// The same of a realtime "message" frame, which is neither edited nor deleted.
Message message_from_server(MessageEvent event);
// A page of them, in the page's order.
std::vector<Message> messages_from_server(std::vector<ServerMessage> page);

}  // namespace quelt::core
