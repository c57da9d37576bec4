/*
 * Feeds arbitrary bytes to the channel list reader and requires an accepted list to survive being
 * written and read back.
 */
#include "round_trip.hpp"

#include <quelt/records/channel.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quelt::core;
  auto channels = parse_channel_list(fuzz::input_text(data, size));
  if (!channels) return 0;
  fuzz::check_round_trip(*channels);
  return 0;
}
