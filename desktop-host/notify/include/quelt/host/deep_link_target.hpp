#pragma once

// DeepLinkTarget: what a click on a desktop notification asks the page to open, the payload of
// "engine://deep_link".

#include <quelt/json/json_value.hpp>

#include <optional>
#include <string>

namespace quelt::host {

struct DeepLinkTarget {
  std::string channel_id;  // may be empty
  std::optional<std::string> message_id;
  std::optional<std::string> notification_id;

  bool operator==(const DeepLinkTarget&) const = default;
};

// From a "notification" frame: none when its "channel_id" is not a text; "message_id" and "id"
// give the other two. A member that is not a JSON string counts as missing.
std::optional<DeepLinkTarget> deep_link_from_message(const core::JsonValue& frame);

// {"channel_id","message_id","notification_id"}, in this order, an absent id as null.
std::string deep_link_target_to_json(const DeepLinkTarget& target);

}  // namespace quelt::host
