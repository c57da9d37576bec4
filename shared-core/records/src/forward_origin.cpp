/*
 * Writes a forward origin by hand as a compact JSON object and reads it back from stored column
 * text through the record's own reader.
 */
#include "record_writing.hpp"

#include <quelt/records/forward_origin.hpp>

#include <utility>

namespace quelt::core {

using namespace std::string_view_literals;

// The keys written here repeat those in JsonRecord<ForwardOrigin>; a key renamed in one place
// alone would no longer read back.
void serialize_forward_origin(std::string& out, const ForwardOrigin& origin) {
  out.append(R"({"message_id":)"sv);
  record_writing::optional_text(out, origin.message_id);
  out.append(R"(,"author_id":)"sv);
  write_json_string(out, origin.author_id);
  out.append(R"(,"author_name":)"sv);
  write_json_string(out, origin.author_name);
  out.append(R"(,"created_at":)"sv);
  record_writing::optional_time(out, origin.created_at);
  out.push_back('}');
}

std::string forward_origin_to_json(const ForwardOrigin& origin) {
  std::string out;
  serialize_forward_origin(out, origin);
  return out;
}

Result<ForwardOrigin, JsonError> parse_forward_origin_column(std::string_view text) {
  return read_json_text<ForwardOrigin>(text);
}

// Absent and unreadable text both give nullopt; call parse_forward_origin_column where the error
// matters.
std::optional<ForwardOrigin> forward_origin_column_or_none(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  auto origin = parse_forward_origin_column(*text);
  if (!origin) return std::nullopt;
  return std::move(*origin);
}

}  // namespace quelt::core
