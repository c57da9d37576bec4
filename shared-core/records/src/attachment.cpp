#include <quelt/core/attachment.hpp>
#include <quelt/core/json_writer.hpp>

#include <utility>

namespace quelt::core {

void serialize_attachment(std::string& out, const Attachment& attachment) {
  JsonObjectWriter object = begin_json_object(out);
  write_string_field(object, "id", attachment.id);
  write_string_field(object, "kind", attachment.kind);
  write_string_field(object, "status", attachment.status);
  write_string_field(object, "filename", attachment.filename);
  write_string_field(object, "mime", attachment.mime);
  write_number_field(object, "size", attachment.size);
  write_optional_number_field(object, "width", attachment.width);
  write_optional_number_field(object, "height", attachment.height);
  write_optional_number_field(object, "duration_ms", attachment.duration_ms);
  write_waveform_field(object, "waveform", attachment.waveform);
  write_optional_string_field(object, "thumb", attachment.thumb);
  write_optional_string_field(object, "failed_reason", attachment.failed_reason);
  write_json_bytes(out, "}");
}

void serialize_attachments(std::string& out, std::span<const Attachment> attachments) {
  out.push_back('[');
  for (std::size_t i = 0; i < attachments.size(); ++i) {
    if (i != 0) out.push_back(',');
    serialize_attachment(out, attachments[i]);
  }
  out.push_back(']');
}

Result<std::vector<Attachment>, JsonError> parse_attachments_column(std::string_view text) {
  return read_json_text<std::vector<Attachment>>(text);
}

Attachment new_uploading_attachment(std::string id) {
  Attachment placeholder;
  placeholder.id = std::move(id);
  placeholder.status = "uploading";
  return placeholder;
}

}  // namespace quelt::core
