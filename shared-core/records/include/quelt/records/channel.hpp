#pragma once

#include <quelt/base/result.hpp>
#include <quelt/json/json_error.hpp>
#include <quelt/json/json_read.hpp>

#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace quelt::core {

// A conversation the client knows; an empty workspace id marks a direct conversation.
struct Channel {
  std::string id;
  std::string workspace_id;
  std::string name;
  std::string kind;

  bool operator==(const Channel&) const = default;
};

template <>
struct JsonRecord<Channel> {
  static constexpr std::string_view expecting = "struct Channel";
  static constexpr auto keys =
      std::tuple(required_key("id", &Channel::id), required_key("workspace_id", &Channel::workspace_id),
                 required_key("name", &Channel::name), required_key("kind", &Channel::kind));
};

// Reads a channel list as the front end sends it: one JSON array of channels.
Result<std::vector<Channel>, JsonError> parse_channel_list(std::string_view text);
// Appends the channel as a compact JSON object.
void serialize_channel(std::string& out, const Channel& channel);

}  // namespace quelt::core
