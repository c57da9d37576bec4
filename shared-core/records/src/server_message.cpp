/*
 * Reads message records from a JSON body, either one or a whole list, and returns any read error.
 */
#include <quelt/records/server_message.hpp>

namespace quelt::core {

Result<std::vector<ServerMessage>, JsonError> parse_server_messages(std::string_view body) {
  return read_json_bytes<std::vector<ServerMessage>>(body);
}

Result<ServerMessage, JsonError> parse_server_message(std::string_view body) {
  return read_json_bytes<ServerMessage>(body);
}

}  // namespace quelt::core
