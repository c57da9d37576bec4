/*
 * Builds a message event from buffered JSON content, not from text.
 */
#include <quelt/records/message_event.hpp>

namespace quelt::core {

Result<MessageEvent, JsonError> deserialize_message_event(JsonContent& content) {
  return read_json_from_content<MessageEvent>(content);
}

}  // namespace quelt::core
