#pragma once

#include <quelt/json/json_read.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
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

template <>
struct JsonRecord<Attachment> {
  static constexpr std::string_view expecting = "struct Attachment";
  static constexpr auto keys = std::tuple(
      required_key("id", &Attachment::id), required_key("kind", &Attachment::kind),
      required_key("status", &Attachment::status), required_key("filename", &Attachment::filename),
      required_key("mime", &Attachment::mime), required_key("size", &Attachment::size),
      optional_defaulted_key("width", &Attachment::width), optional_defaulted_key("height", &Attachment::height),
      optional_defaulted_key("duration_ms", &Attachment::duration_ms),
      optional_defaulted_key("waveform", &Attachment::waveform), optional_defaulted_key("thumb", &Attachment::thumb),
      optional_defaulted_key("failed_reason", &Attachment::failed_reason));
};

// The placeholder of an attachment that is still being uploaded.
Attachment new_uploading_attachment(std::string id);

}  // namespace quelt::core
