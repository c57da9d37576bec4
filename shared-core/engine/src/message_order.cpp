#include <quelt/engine/message_order.hpp>

#include <algorithm>
#include <iterator>
#include <limits>
#include <utility>

namespace quelt::core {

std::int64_t message_order_key(const Message& message) noexcept {
  return message.seq == 0 ? std::numeric_limits<std::int64_t>::max() : message.seq;
}

void append_in_channel_order(std::vector<Message>& channel_messages, std::vector<Message>& out) {
  auto by_key = [](const Message& a, const Message& b) { return message_order_key(a) < message_order_key(b); };
  // The store usually gives them in order already; checking is cheaper than sorting.
  if (std::is_sorted(channel_messages.begin(), channel_messages.end(), by_key)) {
    std::move(channel_messages.begin(), channel_messages.end(), std::back_inserter(out));
    return;
  }
  // The stored position breaks ties, which makes the sort stable.
  std::vector<std::pair<std::int64_t, std::size_t>> order;
  order.reserve(channel_messages.size());
  for (std::size_t i = 0; i < channel_messages.size(); ++i)
    order.emplace_back(message_order_key(channel_messages[i]), i);
  std::sort(order.begin(), order.end());
  for (const auto& [key, index] : order) out.push_back(std::move(channel_messages[index]));
}

}  // namespace quelt::core
