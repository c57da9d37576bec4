#pragma once

#include <optional>
#include <string>
#include <vector>

#include "quelt/core/forward_origin.hpp"
#include "quelt/core/reply_preview.hpp"

namespace quelt::core {

// An outgoing message as the front end composes it.
struct Draft {
  std::string body;
  std::optional<ReplyPreview> reply_to;
  std::optional<ForwardOrigin> forwarded_from;
  std::vector<std::string> attachment_ids;
  std::optional<std::string> sticker_id;

  bool operator==(const Draft&) const = default;
};

}  // namespace quelt::core
