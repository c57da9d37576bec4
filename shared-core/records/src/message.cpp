#include "record_writing.hpp"

#include <quelt/records/message.hpp>

#include <array>
#include <cstddef>
#include <string_view>

namespace quelt::core {

using namespace std::string_view_literals;

namespace {

// The names as JSON texts: none needs escaping.
constexpr std::array<std::string_view, 3> quoted_status_names = {R"("sending")", R"("sent")", R"("failed")"};

}  // namespace

void serialize_message_status(std::string& out, MessageStatus status) {
  out.append(quoted_status_names[static_cast<std::size_t>(status)]);
}

void serialize_message(std::string& out, const Message& message) {
  out.append(R"({"id":)"sv);
  record_writing::optional_text(out, message.id);
  out.append(R"(,"channel_id":)"sv);
  write_json_string(out, message.channel_id);
  out.append(R"(,"author_id":)"sv);
  write_json_string(out, message.author_id);
  out.append(R"(,"client_msg_id":)"sv);
  write_json_string(out, message.client_msg_id);
  out.append(R"(,"seq":)"sv);
  write_json_integer(out, message.seq);
  out.append(R"(,"body":)"sv);
  write_json_string(out, message.body);
  out.append(R"(,"status":)"sv);
  serialize_message_status(out, message.status);
  out.append(R"(,"created_at":)"sv);
  record_writing::optional_time(out, message.created_at);
  out.append(R"(,"edited_at":)"sv);
  record_writing::optional_time(out, message.edited_at);
  out.append(R"(,"deleted_at":)"sv);
  record_writing::optional_time(out, message.deleted_at);
  out.append(R"(,"reply_to":)"sv);
  record_writing::optional_record(out, message.reply_to, serialize_reply_preview);
  out.append(R"(,"forwarded_from":)"sv);
  record_writing::optional_record(out, message.forwarded_from, serialize_forward_origin);
  out.append(R"(,"attachments":)"sv);
  serialize_attachments(out, message.attachments);
  out.append(R"(,"sticker_id":)"sv);
  record_writing::optional_text(out, message.sticker_id);
  out.push_back('}');
}

Result<Message, JsonError> deserialize_message(std::string_view text) { return read_json_text<Message>(text); }

}  // namespace quelt::core
