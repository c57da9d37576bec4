#include <quelt/engine/core_engine.hpp>

#include <algorithm>
#include <utility>

#include <quelt/engine/message_order.hpp>

namespace quelt::core {

namespace {

// Messages above the read position count as unread; a negative position counts as 0.
std::int64_t count_unread(const std::vector<Message>& messages, std::int64_t last_read) {
  const std::int64_t from = std::max<std::int64_t>(last_read, 0);
  return std::count_if(messages.begin(), messages.end(), [from](const Message& m) { return m.seq > from; });
}

}  // namespace

CoreEngine::CoreEngine(std::unique_ptr<MessageStore> store, std::unique_ptr<ServerTransport> transport,
                       Scheduler& scheduler, std::string user_id, std::string client_id)
    : store_(std::move(store)),
      transport_(std::move(transport)),
      user_id_(std::move(user_id)),
      client_id_(std::move(client_id)),
      flush_lock_(scheduler) {}

Task<Result<void>> CoreEngine::hydrate() {
  Result<std::vector<Channel>> channels = co_await store_->list_channels();
  if (!channels) co_return unexpected(std::move(channels).error());

  EngineSnapshot snapshot;
  // The list goes into the buffer of the snapshot before last, already faulted in; the last
  // snapshot's size predicts this one's. Each channel's list is moved in as soon as it is
  // read, so its memory is free again for the next channel's.
  snapshot.messages = std::move(spare_messages_);
  snapshot.messages.reserve(state_watch_.borrow().messages.size());
  for (const Channel& channel : *channels) {
    Result<std::vector<Message>> messages = co_await store_->load_messages(channel.id);
    if (!messages) co_return unexpected(std::move(messages).error());
    Result<std::int64_t> last_read = co_await store_->last_read(channel.id);
    if (!last_read) co_return unexpected(std::move(last_read).error());
    const std::int64_t unread = count_unread(*messages, *last_read);
    if (unread > 0) snapshot.unread.emplace(channel.id, unread);
    append_in_channel_order(*messages, snapshot.messages);
  }
  snapshot.channels = std::move(*channels);
  snapshot.online_users.assign(online_users_.begin(), online_users_.end());
  snapshot.mentions = mentions_;
  spare_messages_ = std::move(state_watch_.send_replace(std::move(snapshot)).messages);
  spare_messages_.clear();
  co_return Result<void>();
}

Task<Result<void>> CoreEngine::hydrate_channels(std::vector<Channel> channels) {
  for (const Channel& channel : channels) {
    Result<void> stored = co_await store_->upsert_channel(channel);
    if (!stored) co_return stored;
  }
  Result<void> hydrated = co_await hydrate();
  co_return hydrated;
}

Task<Result<std::string>> CoreEngine::workspace_for_channel(std::string channel_id) {
  Result<std::vector<Channel>> channels = co_await store_->list_channels();
  if (!channels) co_return unexpected(std::move(channels).error());
  for (Channel& channel : *channels) {
    if (channel.id == channel_id) co_return std::move(channel.workspace_id);
  }
  co_return fail(CoreError::Transport, "unknown workspace for channel " + channel_id);
}

Task<Result<std::optional<Message>>> CoreEngine::find_message(std::string channel_id, std::string message_id) {
  Result<std::vector<Message>> messages = co_await store_->load_messages(channel_id);
  if (!messages) co_return unexpected(std::move(messages).error());
  for (Message& message : *messages) {
    if (message.id && *message.id == message_id) co_return std::optional<Message>(std::move(message));
  }
  co_return std::optional<Message>();
}

Task<Result<void>> CoreEngine::advance_last_seq(std::string channel_id, std::int64_t seq) {
  if (positions_held_ || held_positions_.contains(channel_id)) co_return Result<void>();
  Result<std::int64_t> stored = co_await store_->last_seq(channel_id);
  if (!stored) co_return unexpected(std::move(stored).error());
  if (*stored >= seq) co_return Result<void>();
  Result<void> written = co_await store_->set_last_seq(channel_id, seq);
  co_return written;
}

}  // namespace quelt::core
