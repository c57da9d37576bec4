#pragma once

#include <cstdint>
#include <vector>

#include "quelt/core/message.hpp"

namespace quelt::core {

// Where a message stands in its channel: by seq, with seq 0 (not yet acknowledged by the
// server) after every acknowledged message.
std::int64_t message_order_key(const Message& message) noexcept;

// Sorts one channel's messages by message_order_key, keeping the stored order among equal
// keys (all unacknowledged messages among them).
void sort_channel_messages(std::vector<Message>& messages);

}  // namespace quelt::core
