/*
 * Keeps channels, positions and messages in memory and can be told to fail chosen operations. Each
 * store operation first goes through enter, which counts the call and looks for a matching
 * failure; an error returns before any stored data changes. Message writes all end in store, which
 * holds one entry per client_msg_id within a channel and keeps its place when it is overwritten.
 * Positions live apart from messages, so clearing or replacing a channel's messages leaves them
 * alone.
 */
#include <quelt/testing/in_memory_store.hpp>

#include <algorithm>
#include <utility>

namespace quelt::core::testing {

std::optional<CoreError> InMemoryStore::enter(StoreOp op, std::string_view channel_id) {
  return enter(op, [channel_id](std::string_view failing) { return failing == channel_id; });
}

// The call is counted even if it then fails. Failures are tried in the order they were added and
// the first match supplies the message; one without a channel id matches on the operation alone.
std::optional<CoreError> InMemoryStore::enter(StoreOp op, const std::function<bool(std::string_view)>& for_channel) {
  ++calls_[op];
  for (const Failure& failure : failures_) {
    if (failure.op == op && (!failure.channel_id || for_channel(*failure.channel_id))) {
      return CoreError(CoreError::Storage, failure.message);
    }
  }
  return std::nullopt;
}

// A match does not use the failure up, so later matching calls fail as well.
void InMemoryStore::fail(StoreOp op, std::string message, std::optional<std::string> channel_id) {
  failures_.push_back(Failure{op, std::move(message), std::move(channel_id)});
}

std::size_t InMemoryStore::calls(StoreOp op) const {
  auto found = calls_.find(op);
  // An operation that was never called has no entry and counts as 0.
  return found == calls_.end() ? 0 : found->second;
}

Task<Result<void>> InMemoryStore::upsert_channel(const Channel& channel) {
  if (auto error = enter(StoreOp::upsert_channel, channel.id)) co_return unexpected(std::move(*error));
  channels_.insert_or_assign(channel.id, channel);
  co_return Result<void>();
}

Task<Result<std::vector<Channel>>> InMemoryStore::list_channels() {
  if (auto error = enter(StoreOp::list_channels)) co_return unexpected(std::move(*error));
  std::vector<Channel> out;
  out.reserve(channels_.size());
  for (const auto& [id, channel] : channels_) out.push_back(channel);
  co_return out;
}

Task<Result<std::int64_t>> InMemoryStore::last_seq(std::string_view channel_id) {
  if (auto error = enter(StoreOp::last_seq, channel_id)) co_return unexpected(std::move(*error));
  auto found = positions_.find(channel_id);
  // Reading does not create an entry; a channel with no position yet reads as 0.
  co_return found == positions_.end() ? std::int64_t{0} : found->second.last_seq;
}

Task<Result<void>> InMemoryStore::set_last_seq(std::string_view channel_id, std::int64_t value) {
  if (auto error = enter(StoreOp::set_last_seq, channel_id)) co_return unexpected(std::move(*error));
  // Creates the entry when missing and sets only this half of it, so last_read survives. The value
  // is not compared with the old one and may go down.
  positions_[std::string(channel_id)].last_seq = value;
  co_return Result<void>();
}

Task<Result<std::int64_t>> InMemoryStore::last_read(std::string_view channel_id) {
  if (auto error = enter(StoreOp::last_read, channel_id)) co_return unexpected(std::move(*error));
  auto found = positions_.find(channel_id);
  co_return found == positions_.end() ? std::int64_t{0} : found->second.last_read;
}

Task<Result<void>> InMemoryStore::set_last_read(std::string_view channel_id, std::int64_t value) {
  if (auto error = enter(StoreOp::set_last_read, channel_id)) co_return unexpected(std::move(*error));
  positions_[std::string(channel_id)].last_read = value;
  co_return Result<void>();
}

Task<Result<void>> InMemoryStore::upsert_message(const Message& message) {
  if (auto error = enter(StoreOp::upsert_message, message.channel_id)) co_return unexpected(std::move(*error));
  store(message);
  co_return Result<void>();
}

Task<Result<void>> InMemoryStore::upsert_messages(std::span<const Message> messages) {
  // A failure set for one channel fails the whole batch if any message in it belongs to that
  // channel, and then none of the batch is stored.
  auto has_message_of = [messages](std::string_view channel_id) {
    return std::any_of(messages.begin(), messages.end(),
                       [channel_id](const Message& message) { return message.channel_id == channel_id; });
  };
  if (auto error = enter(StoreOp::upsert_messages, has_message_of)) co_return unexpected(std::move(*error));
  for (const Message& message : messages) store(message);
  co_return Result<void>();
}

void InMemoryStore::store(const Message& message) {
  ChannelMessages& channel = messages_[message.channel_id];
  // The map holds each message's index in the vector. The current size is offered as the index
  // because push_back fills that slot next: with two messages stored, a new id gets 2. A known id
  // keeps its old index, and the message there is overwritten. Indexes stay right because messages
  // are only removed together with their whole channel entry.
  auto [slot, inserted] = channel.by_client_msg_id.try_emplace(message.client_msg_id, channel.messages.size());
  if (inserted) {
    channel.messages.push_back(message);
  } else {
    channel.messages[slot->second] = message;
  }
}

Task<Result<std::vector<Message>>> InMemoryStore::load_messages(std::string_view channel_id) {
  if (auto error = enter(StoreOp::load_messages, channel_id)) co_return unexpected(std::move(*error));
  auto found = messages_.find(channel_id);
  if (found == messages_.end()) co_return std::vector<Message>();
  co_return found->second.messages;
}

Task<Result<std::vector<Message>>> InMemoryStore::load_unsent(std::string_view channel_id) {
  if (auto error = enter(StoreOp::load_unsent, channel_id)) co_return unexpected(std::move(*error));
  std::vector<Message> unsent;
  if (auto found = messages_.find(channel_id); found != messages_.end()) {
    // Anything not sent counts, so pending and failed messages both come back, in stored order.
    std::copy_if(found->second.messages.begin(), found->second.messages.end(), std::back_inserter(unsent),
                 [](const Message& m) { return m.status != MessageStatus::sent; });
  }
  co_return unsent;
}

Task<Result<void>> InMemoryStore::clear_channel(std::string_view channel_id) {
  if (auto error = enter(StoreOp::clear_channel, channel_id)) co_return unexpected(std::move(*error));
  auto found = messages_.find(channel_id);
  // Drops the messages and their index together, so the next message stored starts again at place
  // 0.
  if (found != messages_.end()) messages_.erase(found);
  co_return Result<void>();
}

Task<Result<void>> InMemoryStore::replace_channel(std::string_view channel_id, std::span<const Message> window,
                                                  std::int64_t head) {
  if (auto error = enter(StoreOp::replace_channel, channel_id)) co_return unexpected(std::move(*error));
  std::vector<Message> kept;
  if (auto found = messages_.find(channel_id); found != messages_.end()) {
    for (Message& message : found->second.messages) {
      // With head 4, a sent message with seq 1 is dropped and one with seq 5 is kept. Unsent
      // messages are kept whatever their seq.
      if (message.status == MessageStatus::sent && message.seq <= head) continue;
      const bool in_window = std::any_of(window.begin(), window.end(), [&](const Message& other) {
        return other.client_msg_id == message.client_msg_id;
      });
      // A message the window also brings is left out here, or storing the kept ones last would
      // overwrite the window's newer copy. Moving out of the entry is fine because it is erased
      // below.
      if (!in_window) kept.push_back(std::move(message));
    }
    // Erased before anything is stored again, so that the window takes the first places instead of
    // filling the old ones.
    messages_.erase(found);
  }
  for (const Message& message : window) store(message);
  for (const Message& message : kept) store(message);
  co_return Result<void>();
}

}  // namespace quelt::core::testing
