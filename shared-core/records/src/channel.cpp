#include <quelt/json/json_writer.hpp>
#include <quelt/records/channel.hpp>

namespace quelt::core {

using namespace std::string_view_literals;

Result<std::vector<Channel>, JsonError> parse_channel_list(std::string_view text) {
  return read_json_text<std::vector<Channel>>(text);
}

void serialize_channel(std::string& out, const Channel& channel) {
  out.append(R"({"id":)"sv);
  write_json_string(out, channel.id);
  out.append(R"(,"workspace_id":)"sv);
  write_json_string(out, channel.workspace_id);
  out.append(R"(,"name":)"sv);
  write_json_string(out, channel.name);
  out.append(R"(,"kind":)"sv);
  write_json_string(out, channel.kind);
  out.push_back('}');
}

}  // namespace quelt::core
