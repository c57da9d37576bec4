#include "quelt/core/message_order.hpp"

#include <algorithm>
#include <limits>

namespace quelt::core {

std::int64_t message_order_key(const Message& message) noexcept {
  return message.seq == 0 ? std::numeric_limits<std::int64_t>::max() : message.seq;
}

void sort_channel_messages(std::vector<Message>& messages) {
  auto by_key = [](const Message& a, const Message& b) { return message_order_key(a) < message_order_key(b); };
  // The store usually gives them in order already; checking is cheaper than sorting.
  if (std::is_sorted(messages.begin(), messages.end(), by_key)) return;
  std::stable_sort(messages.begin(), messages.end(), by_key);
}

}  // namespace quelt::core
