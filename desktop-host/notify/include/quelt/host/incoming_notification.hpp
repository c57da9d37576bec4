#pragma once

// What a realtime "notification" frame shows: its title (chosen by "kind", naming the author),
// its body and where a click leads. Only text members count; any other value is as missing.

#include <quelt/host/deep_link_target.hpp>
#include <quelt/json/json_value.hpp>

#include <optional>
#include <string>

namespace quelt::host {

struct IncomingNotification {
  std::string title;
  std::string body;  // empty without "body"
  std::optional<DeepLinkTarget> target;

  bool operator==(const IncomingNotification&) const = default;
};

// Titles by the exact "kind": "mention" "@{} упомянул вас", "role_mention" "@{} упомянул вашу
// роль", "thread_reply" "@{} ответил в треде", anything else "@{}"; the author is
// "author_username" with its "@" between U+2068 and U+2069 (first-strong isolates), else
// "Quelt" as it is.
IncomingNotification incoming_notification(const core::JsonValue& frame);

}  // namespace quelt::host
