/*
 * Ties channels to the generic JSON reader and writer; both follow JsonRecord<Channel>, so a key
 * changed there changes both.
 */
#include <quelt/json/json_writer.hpp>
#include <quelt/records/channel.hpp>

namespace quelt::core {

Result<std::vector<Channel>, JsonError> parse_channel_list(std::string_view text) {
  return read_json_text<std::vector<Channel>>(text);
}

void serialize_channel(std::string& out, const Channel& channel) { write_json(out, channel); }

}  // namespace quelt::core
