#include <quelt/core/json_writer.hpp>
#include <quelt/core/message.hpp>

#include <cstddef>

namespace quelt::core {

void serialize_message_status(std::string& out, MessageStatus status) {
  write_json_string(out, JsonNames<MessageStatus>::names[static_cast<std::size_t>(status)]);
}

void serialize_message(std::string& out, const Message& message) {
  JsonObjectWriter object = begin_json_object(out);
  write_optional_string_field(object, "id", message.id);
  write_string_field(object, "channel_id", message.channel_id);
  write_string_field(object, "author_id", message.author_id);
  write_string_field(object, "client_msg_id", message.client_msg_id);
  write_number_field(object, "seq", message.seq);
  write_string_field(object, "body", message.body);
  write_field_key(object, "status");
  serialize_message_status(out, message.status);
  write_optional_timestamp_field(object, "created_at", message.created_at);
  write_optional_timestamp_field(object, "edited_at", message.edited_at);
  write_optional_timestamp_field(object, "deleted_at", message.deleted_at);
  write_field_key(object, "reply_to");
  if (message.reply_to) {
    serialize_reply_preview(out, *message.reply_to);
  } else {
    write_json_bytes(out, "null");
  }
  write_field_key(object, "forwarded_from");
  if (message.forwarded_from) {
    serialize_forward_origin(out, *message.forwarded_from);
  } else {
    write_json_bytes(out, "null");
  }
  write_field_key(object, "attachments");
  serialize_attachments(out, message.attachments);
  write_optional_string_field(object, "sticker_id", message.sticker_id);
  write_json_bytes(out, "}");
}

Result<Message, JsonError> deserialize_message(std::string_view text) { return read_json_text<Message>(text); }

}  // namespace quelt::core
