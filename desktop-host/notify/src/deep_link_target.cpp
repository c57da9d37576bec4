#include <quelt/host/deep_link_target.hpp>
#include <quelt/json/json_writer.hpp>

#include "frame_text.hpp"

namespace quelt::host {

std::optional<DeepLinkTarget> deep_link_from_message(const core::JsonValue& frame) {
  const std::string* channel_id = frame_text(frame, "channel_id");
  if (!channel_id) return std::nullopt;
  auto optional_text = [&frame](std::string_view key) -> std::optional<std::string> {
    const std::string* text = frame_text(frame, key);
    if (!text) return std::nullopt;
    return *text;
  };
  return DeepLinkTarget{*channel_id, optional_text("message_id"), optional_text("id")};
}

std::string deep_link_target_to_json(const DeepLinkTarget& target) {
  std::string out;
  core::JsonObjectWriter object = core::begin_json_object(out);
  core::write_string_field(object, "channel_id", target.channel_id);
  core::write_optional_string_field(object, "message_id", target.message_id);
  core::write_optional_string_field(object, "notification_id", target.notification_id);
  core::write_json_bytes(out, "}");
  return out;
}

}  // namespace quelt::host
