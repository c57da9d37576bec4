#pragma once

#include <quelt/base/result.hpp>
#include <quelt/json/json_error.hpp>
#include <quelt/json/json_read.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace quelt::core {

// The server's summary of one channel for catch-up sync.
struct ChannelHead {
  std::string channel_id;
  std::int64_t seq = 0;
  std::int64_t last_read_seq = 0;
  std::int64_t mentions = 0;

  bool operator==(const ChannelHead&) const = default;
};

template <>
struct JsonRecord<ChannelHead> {
  static constexpr std::string_view expecting = "struct ChannelHead";
  static constexpr auto keys = std::tuple(
      required_key("channel_id", &ChannelHead::channel_id), required_key("seq", &ChannelHead::seq),
      defaulted_key("last_read_seq", &ChannelHead::last_read_seq), defaulted_key("mentions", &ChannelHead::mentions));
};

// Reads the reply body of the sync-heads request: a JSON array of heads.
Result<std::vector<ChannelHead>, JsonError> parse_channel_heads(std::string_view body);

}  // namespace quelt::core
