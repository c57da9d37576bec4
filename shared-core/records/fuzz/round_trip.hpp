#pragma once

// Shared checks of the record fuzz targets: whatever a reader accepted, the records that have
// a writer must read back equal from the written text.

#include <quelt/records/attachment.hpp>
#include <quelt/records/forward_origin.hpp>
#include <quelt/records/message.hpp>
#include <quelt/records/reply_preview.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelt::core::fuzz {

inline std::string_view input_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

template <typename T, typename Read>
void expect_read_back(const T& record, const std::string& written, Read read) {
  auto again = read(written);
  if (!again || !(*again == record)) std::abort();
}

inline void check_round_trip(const std::optional<ReplyPreview>& preview) {
  if (preview) expect_read_back(*preview, reply_preview_to_json(*preview), parse_reply_preview_column);
}

inline void check_round_trip(const std::optional<ForwardOrigin>& origin) {
  if (origin) expect_read_back(*origin, forward_origin_to_json(*origin), parse_forward_origin_column);
}

inline void check_round_trip(const std::vector<Attachment>& attachments) {
  std::string column;
  serialize_attachments(column, attachments);
  expect_read_back(attachments, column, parse_attachments_column);
}

inline void check_round_trip(const Message& message) {
  std::string text;
  serialize_message(text, message);
  expect_read_back(message, text, deserialize_message);
}

}  // namespace quelt::core::fuzz
