/*
 * Writes a reply preview as a JSON object with four keys and reads one back from column text. The
 * object is appended to the caller's string, so it can become part of a larger document;
 * reply_preview_to_json starts from an empty string instead.
 */
#include "record_writing.hpp"

#include <quelt/records/reply_preview.hpp>

#include <utility>

namespace quelt::core {

using namespace std::string_view_literals;

void serialize_reply_preview(std::string& out, const ReplyPreview& preview) {
  out.append(R"({"message_id":)"sv);
  write_json_string(out, preview.message_id);
  out.append(R"(,"author_id":)"sv);
  record_writing::optional_text(out, preview.author_id);
  out.append(R"(,"excerpt":)"sv);
  write_json_string(out, preview.excerpt);
  out.append(preview.deleted ? R"(,"deleted":true})"sv : R"(,"deleted":false})"sv);
}

std::string reply_preview_to_json(const ReplyPreview& preview) {
  std::string out;
  serialize_reply_preview(out, preview);
  return out;
}

Result<ReplyPreview, JsonError> parse_reply_preview_column(std::string_view text) {
  return read_json_text<ReplyPreview>(text);
}

std::optional<ReplyPreview> reply_preview_column_or_none(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  auto preview = parse_reply_preview_column(*text);
  // Unreadable text gives the same nullopt as an absent column, and the parse error is dropped.
  if (!preview) return std::nullopt;
  return std::move(*preview);
}

}  // namespace quelt::core
