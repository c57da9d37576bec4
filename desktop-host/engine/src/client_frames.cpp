/*
 * Builds the JSON texts that the desktop client sends over its socket, one function per kind of
 * frame. Each call fills a string of its own and returns it, so no state is shared and the order
 * of calls is free; sending is left to the caller.
 */
#include <quelt/host/client_frames.hpp>

#include <quelt/json/json_writer.hpp>

namespace quelt::host {

std::string subscribe_frame(std::string_view channel_id) {
  std::string out;
  core::JsonObjectWriter object = core::begin_json_object(out);
  core::write_string_field(object, "type", "subscribe");
  core::write_string_field(object, "channel_id", channel_id);
  // The closing brace is written by hand once the last field is in; without it the text would be
  // an unfinished object.
  core::write_json_bytes(out, "}");
  return out;
}

std::string activity_frame(bool watching) {
  std::string out;
  core::JsonObjectWriter object = core::begin_json_object(out);
  core::write_string_field(object, "type", "activity");
  core::write_bool_field(object, "watching", watching);
  core::write_json_bytes(out, "}");
  return out;
}

std::string typing_frame(std::string_view channel_id) {
  std::string out;
  core::JsonObjectWriter object = core::begin_json_object(out);
  // Fields go out in the order of these calls: for channel "c1" that is channel_id "c1", then type
  // "typing".
  core::write_string_field(object, "channel_id", channel_id);
  core::write_string_field(object, "type", "typing");
  core::write_json_bytes(out, "}");
  return out;
}

std::string edit_message_frame(std::string_view message_id, std::string_view body) {
  std::string out;
  core::JsonObjectWriter object = core::begin_json_object(out);
  core::write_string_field(object, "body", body);
  core::write_string_field(object, "message_id", message_id);
  core::write_string_field(object, "type", "edit_message");
  core::write_json_bytes(out, "}");
  return out;
}

std::string delete_message_frame(std::string_view message_id) {
  std::string out;
  core::JsonObjectWriter object = core::begin_json_object(out);
  core::write_string_field(object, "message_id", message_id);
  core::write_string_field(object, "type", "delete_message");
  core::write_json_bytes(out, "}");
  return out;
}

}  // namespace quelt::host
