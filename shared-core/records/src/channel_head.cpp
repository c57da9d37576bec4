/*
 * Reads channel heads from a reply body, taken as bytes rather than text.
 */
#include <quelt/records/channel_head.hpp>

namespace quelt::core {

Result<std::vector<ChannelHead>, JsonError> parse_channel_heads(std::string_view body) {
  return read_json_bytes<std::vector<ChannelHead>>(body);
}

}  // namespace quelt::core
