#include "round_trip.hpp"

#include <quelt/records/channel_head.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The heads have no writer: crash freedom only.
  (void)quelt::core::parse_channel_heads(quelt::core::fuzz::input_text(data, size));
  return 0;
}
