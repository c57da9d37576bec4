#include <quelt/host/incoming_notification.hpp>

#include <quelt/process/lossy_text.hpp>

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
  // The author's name in first-strong isolates, so that it cannot reorder the fixed text beside
  // it; without direction controls of its own, which could close the isolate early.
  std::string title = author ? "\u2068@" + core::shown_name(*author) + "\u2069" : std::string("@Quelt");
  title += title_tail(frame_text(frame, "kind"));
  return IncomingNotification{std::move(title), body ? *body : std::string(), deep_link_from_message(frame)};
}

}  // namespace quelt::host
