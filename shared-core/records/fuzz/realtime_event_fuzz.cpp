/*
 * Feeds arbitrary bytes to the realtime event reader, checks that reading the buffered JSON
 * content agrees with reading the text directly, and round-trips the parts of a message event.
 */
#include "round_trip.hpp"

#include <quelt/records/realtime_event.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quelt::core;
  auto event = parse_realtime_event(fuzz::input_text(data, size));
  // Read from the frame buffered whole, a valid JSON text says the same.
  if (auto content = parse_json_content(fuzz::input_text(data, size))) {
    auto buffered = read_realtime_event(std::move(*content));
    if (buffered.has_value() != event.has_value()) std::abort();
    // Two successes must hold equal events, and two failures must carry the same message.
    if (buffered ? !(*buffered == *event) : buffered.error().message != event.error().message) std::abort();
  }
  if (event) {
    if (const auto* message = std::get_if<RealtimeEvent::Message>(&event->value)) {
      // An accepted message frame must hold its event, which the checks below dereference.
      if (!message->event) std::abort();
      fuzz::check_round_trip(message->event->reply_to);
      fuzz::check_round_trip(message->event->forwarded_from);
      fuzz::check_round_trip(message->event->attachments);
    }
  }
  return 0;
}
