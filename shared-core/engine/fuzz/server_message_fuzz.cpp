// The server's reply to a sent message, read as the whole document: whatever reads must survive
// the client's copy and the written forms, as a page's messages do.
#include "round_trip.hpp"

#include <quelt/engine/message_from_server.hpp>
#include <quelt/records/server_message.hpp>

#include <utility>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quelt::core;
  auto sent = parse_server_message(fuzz::input_text(data, size));
  if (!sent) return 0;
  fuzz::check_round_trip(sent->reply_to);
  fuzz::check_round_trip(sent->forwarded_from);
  fuzz::check_round_trip(sent->attachments);
  fuzz::check_round_trip(message_from_server(std::move(*sent)));
  return 0;
}
