#pragma once

#include <quelt/base/result.hpp>
#include <quelt/json/json_content.hpp>
#include <quelt/json/json_error.hpp>
#include <quelt/records/message_event.hpp>
#include <quelt/time/timestamp.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quelt::core {

// One realtime frame from the server, tagged by its "type".
struct RealtimeEvent {
  // The message record is large; it lives in its own allocation so the other variants stay small.
  struct Message {
    std::unique_ptr<MessageEvent> event;
    friend bool operator==(const Message& a, const Message& b) {
      return a.event && b.event ? *a.event == *b.event : a.event == b.event;
    }
  };
  struct MessageEdited {
    std::string message_id;
    std::string channel_id;
    std::int64_t seq = 0;
    std::string body;
    Timestamp edited_at;
    bool operator==(const MessageEdited&) const = default;
  };
  struct MessageDeleted {
    std::string message_id;
    std::string channel_id;
    std::int64_t seq = 0;
    bool operator==(const MessageDeleted&) const = default;
  };
  struct Typing {
    std::string channel_id;
    std::string user_id;
    bool operator==(const Typing&) const = default;
  };
  struct Reaction {
    std::string channel_id;
    std::string message_id;
    std::string user_id;
    std::string emoji;
    bool added = false;
    bool operator==(const Reaction&) const = default;
  };
  struct Presence {
    std::string user_id;
    bool online = false;
    bool operator==(const Presence&) const = default;
  };
  struct AttachmentUpdated {
    std::string attachment_id;
    std::string channel_id;
    std::string kind;
    std::string status;
    std::optional<std::int32_t> width;
    std::optional<std::int32_t> height;
    std::optional<std::int32_t> duration_ms;
    std::optional<std::vector<std::uint8_t>> waveform;
    std::optional<std::string> thumb;
    std::optional<std::string> failed_reason;
    bool operator==(const AttachmentUpdated&) const = default;
  };
  struct Ack {
    std::string client_msg_id;
    std::string message_id;
    std::string channel_id;
    std::int64_t seq = 0;
    bool operator==(const Ack&) const = default;
  };
  struct Error {
    std::string message;
    bool operator==(const Error&) const = default;
  };

  // Alternatives in the order of `tags`.
  using Variant =
      std::variant<Message, MessageEdited, MessageDeleted, Typing, Reaction, Presence, AttachmentUpdated, Ack, Error>;
  // clang-format off
  static constexpr std::array<std::string_view, 9> tags = {
      "message", "message_edited", "message_deleted", "typing", "reaction",
      "presence", "attachment_updated", "ack", "error"};
  // clang-format on

  Variant value;

  bool operator==(const RealtimeEvent&) const = default;
};

// Reads one realtime text frame: the outer object or array is buffered whole, its tag
// resolved where it stands; then the variant is read from the buffer.
Result<RealtimeEvent, JsonError> parse_realtime_event(std::string_view frame);

// Reads a frame already buffered whole (parse_json_content), as parse_realtime_event reads its
// text, save that every syntax error is already behind: the tag is judged with the rest, and the
// errors carry no position.
Result<RealtimeEvent, JsonError> read_realtime_event(JsonContent frame);

}  // namespace quelt::core
