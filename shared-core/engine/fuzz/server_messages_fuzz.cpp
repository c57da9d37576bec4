#include "round_trip.hpp"

#include <quelt/engine/message_from_server.hpp>
#include <quelt/records/server_message.hpp>

#include <utility>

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
    const Message message = message_from_server(std::move(server));
    fuzz::check_round_trip(message);
  }
  return 0;
}
