#pragma once

#include <quelt/base/result.hpp>
#include <quelt/json/json_error.hpp>
#include <quelt/json/json_read.hpp>
#include <quelt/records/forward_origin.hpp>
#include <quelt/records/reply_preview.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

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

template <>
struct JsonRecord<Draft> {
  static constexpr std::string_view expecting = "struct Draft";
  static constexpr auto keys =
      std::tuple(required_key("body", &Draft::body), optional_defaulted_key("reply_to", &Draft::reply_to),
                 optional_defaulted_key("forwarded_from", &Draft::forwarded_from),
                 defaulted_key("attachment_ids", &Draft::attachment_ids),
                 optional_defaulted_key("sticker_id", &Draft::sticker_id));
};

// Reads the draft text that the front end sends with a message to enqueue.
Result<Draft, JsonError> deserialize_draft(std::string_view text);

}  // namespace quelt::core
