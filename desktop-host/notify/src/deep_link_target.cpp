/*
 * Reads the place a click on a notification should open out of a message frame, and writes it as
 * the JSON that the page receives.
 */
#include <quelt/host/deep_link_target.hpp>
#include <quelt/json/json_writer.hpp>

#include "frame_text.hpp"

template <>
struct quelt::core::JsonRecord<quelt::host::DeepLinkTarget> {
  using R = quelt::host::DeepLinkTarget;
  static constexpr std::string_view expecting = "struct DeepLinkTarget";
  // The keys are written in this order, and an absent optional one is written as null.
  static constexpr auto keys =
      std::tuple(required_key("channel_id", &R::channel_id), optional_key("message_id", &R::message_id),
                 optional_key("notification_id", &R::notification_id));
};

namespace quelt::host {

std::optional<DeepLinkTarget> deep_link_from_message(const core::JsonValue& frame) {
  const std::string* channel_id = frame_text(frame, "channel_id");
  if (!channel_id) return std::nullopt;
  auto optional_text = [&frame](std::string_view key) -> std::optional<std::string> {
    const std::string* text = frame_text(frame, key);
    if (!text) return std::nullopt;
    return *text;
  };
  // The frame's "id" becomes notification_id. An empty channel_id still gives a target, since the
  // test above rejects just a missing or non-string one.
  return DeepLinkTarget{*channel_id, optional_text("message_id"), optional_text("id")};
}

std::string deep_link_target_to_json(const DeepLinkTarget& target) {
  std::string out;
  core::write_json(out, target);
  return out;
}

}  // namespace quelt::host
