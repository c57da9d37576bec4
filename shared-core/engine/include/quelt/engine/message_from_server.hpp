#pragma once

#include <quelt/records/message.hpp>
#include <quelt/records/server_message.hpp>

namespace quelt::core {

// The client's record of a message the server holds: all twelve fields taken over, status
// sent, no sticker id (the server's record carries none).
Message message_from_server(ServerMessage server);

}  // namespace quelt::core
