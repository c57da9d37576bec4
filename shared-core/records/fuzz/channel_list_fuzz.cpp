#include "round_trip.hpp"

#include <quelt/records/channel.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quelt::core;
  auto channels = parse_channel_list(fuzz::input_text(data, size));
  if (!channels) return 0;
  std::string written = "[";
  for (std::size_t i = 0; i < channels->size(); ++i) {
    if (i != 0) written.push_back(',');
    serialize_channel(written, (*channels)[i]);
  }
  written.push_back(']');
  fuzz::expect_read_back(*channels, written, parse_channel_list);
  return 0;
}
