/*
 * Feeds arbitrary bytes to the draft reader and round-trips the reply and forward of a draft it
 * accepts.
 */
#include "round_trip.hpp"

#include <quelt/records/draft.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quelt::core;
  auto draft = deserialize_draft(fuzz::input_text(data, size));
  if (!draft) return 0;
  fuzz::check_round_trip(draft->reply_to);
  fuzz::check_round_trip(draft->forwarded_from);
  return 0;
}
