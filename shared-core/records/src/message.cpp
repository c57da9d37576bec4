/*
 * Writes and reads single messages through JsonRecord<Message>, so both directions share one set
 * of keys.
 */
#include <quelt/json/json_writer.hpp>
#include <quelt/records/message.hpp>

namespace quelt::core {

void serialize_message(std::string& out, const Message& message) { write_json(out, message); }

Result<Message, JsonError> deserialize_message(std::string_view text) { return read_json_text<Message>(text); }

}  // namespace quelt::core
