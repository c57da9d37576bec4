#include <quelt/core/channel.hpp>
#include <quelt/core/json_writer.hpp>

namespace quelt::core {

Result<std::vector<Channel>, JsonError> parse_channel_list(std::string_view text) {
  return read_json_text<std::vector<Channel>>(text);
}

void serialize_channel(std::string& out, const Channel& channel) {
  JsonObjectWriter object = begin_json_object(out);
  write_string_field(object, "id", channel.id);
  write_string_field(object, "workspace_id", channel.workspace_id);
  write_string_field(object, "name", channel.name);
  write_string_field(object, "kind", channel.kind);
  write_json_bytes(out, "}");
}

}  // namespace quelt::core
