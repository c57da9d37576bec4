#include "record_writing.hpp"

#include <quelt/records/attachment.hpp>

#include <utility>

namespace quelt::core {

using namespace std::string_view_literals;

void serialize_attachment(std::string& out, const Attachment& attachment) {
  out.append(R"({"id":)"sv);
  write_json_string(out, attachment.id);
  out.append(R"(,"kind":)"sv);
  write_json_string(out, attachment.kind);
  out.append(R"(,"status":)"sv);
  write_json_string(out, attachment.status);
  out.append(R"(,"filename":)"sv);
  write_json_string(out, attachment.filename);
  out.append(R"(,"mime":)"sv);
  write_json_string(out, attachment.mime);
  out.append(R"(,"size":)"sv);
  write_json_integer(out, attachment.size);
  out.append(R"(,"width":)"sv);
  record_writing::optional_integer(out, attachment.width);
  out.append(R"(,"height":)"sv);
  record_writing::optional_integer(out, attachment.height);
  out.append(R"(,"duration_ms":)"sv);
  record_writing::optional_integer(out, attachment.duration_ms);
  out.append(R"(,"waveform":)"sv);
  record_writing::waveform(out, attachment.waveform);
  out.append(R"(,"thumb":)"sv);
  record_writing::optional_text(out, attachment.thumb);
  out.append(R"(,"failed_reason":)"sv);
  record_writing::optional_text(out, attachment.failed_reason);
  out.push_back('}');
}

void serialize_attachments(std::string& out, std::span<const Attachment> attachments) {
  record_writing::list(out, attachments, serialize_attachment);
}

Result<std::vector<Attachment>, JsonError> parse_attachments_column(std::string_view text) {
  return read_json_text<std::vector<Attachment>>(text);
}

std::vector<Attachment> attachments_column_or_empty(std::optional<std::string_view> text) {
  if (!text) return {};
  auto attachments = parse_attachments_column(*text);
  if (!attachments) return {};
  return std::move(*attachments);
}

Attachment new_uploading_attachment(std::string id) {
  Attachment placeholder;
  placeholder.id = std::move(id);
  placeholder.status = "uploading";
  return placeholder;
}

}  // namespace quelt::core
