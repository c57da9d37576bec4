#pragma once

#include <cstdint>
#include <vector>

#include <quelt/records/message.hpp>

namespace quelt::core {

// Where a message stands in its channel: by seq, with seq 0 (not yet acknowledged by the
// server) after every acknowledged message.
std::int64_t message_order_key(const Message& message) noexcept;

// Moves one channel's messages to the end of `out` in message_order_key order, keeping the
// stored order among equal keys (all unacknowledged messages among them). Only the keys are
// sorted; each message is moved once.
void append_in_channel_order(std::vector<Message>& channel_messages, std::vector<Message>& out);

}  // namespace quelt::core
