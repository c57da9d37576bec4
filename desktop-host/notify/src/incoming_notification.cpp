#include <quelt/host/incoming_notification.hpp>

#include "frame_text.hpp"

namespace quelt::host {

namespace {
std::string_view title_tail(const std::string* kind) {
  if (!kind) return "";
  if (*kind == "mention") return " упомянул вас";
  if (*kind == "role_mention") return " упомянул вашу роль";
  if (*kind == "thread_reply") return " ответил в треде";
  return "";
}
}  // namespace

IncomingNotification incoming_notification(const core::JsonValue& frame) {
  const std::string* author = frame_text(frame, "author_username");
  const std::string* body = frame_text(frame, "body");
  std::string title = "@";
  title += author ? std::string_view(*author) : std::string_view("Quelt");
  title += title_tail(frame_text(frame, "kind"));
  return IncomingNotification{std::move(title), body ? *body : std::string(), deep_link_from_message(frame)};
}

}  // namespace quelt::host
