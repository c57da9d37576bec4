#pragma once

// Shared checks of the record fuzz targets: whatever a reader accepted, the records that have
// a written form must read back equal from the written text.

#include <quelt/json/json_read.hpp>
#include <quelt/json/json_writer.hpp>
#include <quelt/records/attachment.hpp>
#include <quelt/records/forward_origin.hpp>
#include <quelt/records/message.hpp>
#include <quelt/records/reply_preview.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace quelt::core::fuzz {

inline std::string_view input_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// A record, or a list of them, written and read back as one whole document.
template <typename T>
void check_round_trip(const T& record) {
  std::string written;
  write_json(written, record);
  auto again = read_json_text<T>(written);
  if (!again || !(*again == record)) std::abort();
}

// What is absent has no written form of its own to check.
template <typename T>
void check_round_trip(const std::optional<T>& record) {
  if (record) check_round_trip(*record);
}

}  // namespace quelt::core::fuzz
