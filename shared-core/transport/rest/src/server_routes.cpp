/*
 * Builds the paths and JSON bodies of the transport's requests as plain strings, with no state and
 * no I/O. Ids pass through append_segment(), which keeps each within one path segment. Bodies are
 * written key by key in a fixed order into one string, which the object writer and the direct
 * writes share.
 */
#include "server_routes.hpp"

#include <quelt/json/json_writer.hpp>

namespace quelt::core {
namespace {

void append_segment(std::string& out, std::string_view id) {
  // "." and ".." would be read as dot segments and climb out of the route.
  if (id == "." || id == "..") {
    for (std::size_t i = 0; i < id.size(); ++i) out += "%2E";
    return;
  }
  constexpr char hex[] = "0123456789ABCDEF";
  for (char c : id) {
    bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out.push_back(c);
    } else {
      // char may be signed: without the cast a byte such as 0xC3 would be negative and index
      // outside hex. "/" is 0x2F, so it gives "%2F".
      auto byte = static_cast<unsigned char>(c);
      out.push_back('%');
      out.push_back(hex[byte >> 4]);
      out.push_back(hex[byte & 0xF]);
    }
  }
}

}  // namespace

std::string channel_route(std::string_view workspace_id, std::string_view channel_id) {
  std::string route;
  if (workspace_id.empty()) {
    route = "/dms/";
  } else {
    route = "/workspaces/";
    append_segment(route, workspace_id);
    route += "/channels/";
  }
  append_segment(route, channel_id);
  return route;
}

std::string send_message_body(const NewMessageRequest& request) {
  std::string body;
  JsonObjectWriter object = begin_json_object(body);
  write_field_key(object, "attachment_ids");
  // The list goes straight into body after its key, so these two calls must stay together.
  write_json_string_list(body, request.attachment_ids);
  write_string_field(object, "body", request.body);
  write_string_field(object, "client_msg_id", request.client_msg_id);
  // An absent value is written as null; its key is not left out.
  write_optional_string_field(object, "forward_of_message_id", request.forward_of_message_id);
  write_optional_string_field(object, "reply_to_message_id", request.reply_to_message_id);
  write_optional_string_field(object, "sticker_id", request.sticker_id);
  write_json_bytes(body, "}");
  return body;
}

std::string read_marker_body(std::int64_t last_read_seq) {
  std::string body;
  JsonObjectWriter object = begin_json_object(body);
  write_number_field(object, "last_read_seq", last_read_seq);
  write_json_bytes(body, "}");
  return body;
}

}  // namespace quelt::core
