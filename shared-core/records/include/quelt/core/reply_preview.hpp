#pragma once

#include <optional>
#include <string>

namespace quelt::core {

// The quoted message a reply points to.
struct ReplyPreview {
  std::string message_id;
  std::optional<std::string> author_id;
  std::string excerpt;
  bool deleted = false;

  bool operator==(const ReplyPreview&) const = default;
};

}  // namespace quelt::core
