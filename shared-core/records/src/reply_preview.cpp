#include <quelt/core/json_writer.hpp>
#include <quelt/core/reply_preview.hpp>

namespace quelt::core {

void serialize_reply_preview(std::string& out, const ReplyPreview& preview) {
  JsonObjectWriter object = begin_json_object(out);
  write_string_field(object, "message_id", preview.message_id);
  write_optional_string_field(object, "author_id", preview.author_id);
  write_string_field(object, "excerpt", preview.excerpt);
  write_bool_field(object, "deleted", preview.deleted);
  write_json_bytes(out, "}");
}

std::string reply_preview_to_json(const ReplyPreview& preview) {
  std::string out;
  serialize_reply_preview(out, preview);
  return out;
}

Result<ReplyPreview, JsonError> parse_reply_preview_column(std::string_view text) {
  return read_json_text<ReplyPreview>(text);
}

}  // namespace quelt::core
