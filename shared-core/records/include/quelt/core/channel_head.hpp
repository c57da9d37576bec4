#pragma once

#include <cstdint>
#include <string>

namespace quelt::core {

// The server's summary of one channel for catch-up sync.
struct ChannelHead {
  std::string channel_id;
  std::int64_t seq = 0;
  std::int64_t last_read_seq = 0;
  std::int64_t mentions = 0;

  bool operator==(const ChannelHead&) const = default;
};

}  // namespace quelt::core
