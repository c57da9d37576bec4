#include <quelt/core/forward_origin.hpp>
#include <quelt/core/json_writer.hpp>

namespace quelt::core {

void serialize_forward_origin(std::string& out, const ForwardOrigin& origin) {
  JsonObjectWriter object = begin_json_object(out);
  write_optional_string_field(object, "message_id", origin.message_id);
  write_string_field(object, "author_id", origin.author_id);
  write_string_field(object, "author_name", origin.author_name);
  write_optional_timestamp_field(object, "created_at", origin.created_at);
  write_json_bytes(out, "}");
}

std::string forward_origin_to_json(const ForwardOrigin& origin) {
  std::string out;
  serialize_forward_origin(out, origin);
  return out;
}

Result<ForwardOrigin, JsonError> parse_forward_origin_column(std::string_view text) {
  return read_json_text<ForwardOrigin>(text);
}

}  // namespace quelt::core
