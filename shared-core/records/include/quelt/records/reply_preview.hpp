#pragma once

#include <quelt/base/result.hpp>
#include <quelt/json/json_error.hpp>
#include <quelt/json/json_read.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

namespace quelt::core {

// The quoted message a reply points to.
struct ReplyPreview {
  std::string message_id;
  std::optional<std::string> author_id;
  std::string excerpt;
  bool deleted = false;

  bool operator==(const ReplyPreview&) const = default;
};

template <>
struct JsonRecord<ReplyPreview> {
  static constexpr std::string_view expecting = "struct ReplyPreview";
  static constexpr auto keys =
      std::tuple(required_key("message_id", &ReplyPreview::message_id),
                 optional_defaulted_key("author_id", &ReplyPreview::author_id),
                 defaulted_key("excerpt", &ReplyPreview::excerpt), defaulted_key("deleted", &ReplyPreview::deleted));
};

// Appends the record as a compact JSON object with all four keys.
void serialize_reply_preview(std::string& out, const ReplyPreview& preview);
// The text of the store's reply_to column.
std::string reply_preview_to_json(const ReplyPreview& preview);
// Reads the store's reply_to column: one whole document holding the record.
Result<ReplyPreview, JsonError> parse_reply_preview_column(std::string_view text);
// The store's lenient reading of the column: NULL (none) and text that does not read give none.
std::optional<ReplyPreview> reply_preview_column_or_none(std::optional<std::string_view> text);

}  // namespace quelt::core
