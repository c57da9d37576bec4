#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quelt::core {

// One file of a message and how far the server's processing of it has come. `kind` and
// `status` are the server's free text and pass through unchanged.
struct Attachment {
  std::string id;
  std::string kind;
  std::string status;
  std::string filename;
  std::string mime;
  std::int64_t size = 0;
  std::optional<std::int32_t> width;
  std::optional<std::int32_t> height;
  std::optional<std::int32_t> duration_ms;
  std::optional<std::vector<std::uint8_t>> waveform;
  std::optional<std::string> thumb;
  std::optional<std::string> failed_reason;

  bool operator==(const Attachment&) const = default;
};

}  // namespace quelt::core
