#pragma once

// Messages shaped like a server's pages, for benchmarks: a server id, times, a body of a few
// words, and an attachment on every fifth message.

#include <cstdint>
#include <string>

#include <quelt/records/message.hpp>

namespace quelt::core::testing {

// The message with sequence number `seq` of the channel, as the server's copy ("sent").
inline Message sample_message(const std::string& channel_id, std::int64_t seq) {
  Message m;
  m.id = channel_id + "-m" + std::to_string(seq);
  m.channel_id = channel_id;
  m.author_id = seq % 3 == 0 ? "u-alice" : "u-bob";
  m.client_msg_id = "desktop-1-" + std::to_string(seq) + ":" + std::to_string(seq % 97);
  m.seq = seq;
  m.body = "Message number " + std::to_string(seq) + " about the release plan and the next meeting.";
  m.status = MessageStatus::sent;
  m.created_at = Timestamp{2024,
                           3,
                           1,
                           9,
                           static_cast<std::uint8_t>(seq % 60),
                           static_cast<std::uint8_t>(seq % 59),
                           static_cast<std::uint32_t>((seq % 1000) * 1000000)};
  if (seq % 5 == 0) {
    m.attachments.push_back(Attachment{"att-" + std::to_string(seq), "image", "ready", "photo.jpg", "image/jpeg",
                                       204800, 1280, 720, std::nullopt, std::nullopt, "thumb", std::nullopt});
  }
  return m;
}

}  // namespace quelt::core::testing
