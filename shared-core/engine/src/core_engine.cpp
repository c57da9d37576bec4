/*
 * Builds the engine and holds the lookups its other steps share. Every one of them reads the store
 * afresh instead of the published snapshot. The store is wrapped in a ChangeRecordingStore, so
 * writes made through it are noted for hydrate_changes.
 */
#include <quelt/engine/core_engine.hpp>

#include <utility>

namespace quelt::core {

CoreEngine::CoreEngine(std::unique_ptr<MessageStore> store, std::unique_ptr<ServerTransport> transport,
                       Scheduler& scheduler, std::string user_id, std::string client_id)
    : store_(std::make_unique<ChangeRecordingStore>(std::move(store))),
      transport_(std::move(transport)),
      user_id_(std::move(user_id)),
      client_id_(std::move(client_id)),
      flush_lock_(scheduler),
      hydrate_lock_(scheduler) {}

// The first failed write ends the step before hydration; channels written ahead of it stay in the
// store.
Task<Result<void>> CoreEngine::hydrate_channels(std::vector<Channel> channels) {
  for (const Channel& channel : channels) {
    Result<void> stored = co_await store_->upsert_channel(channel);
    if (!stored) co_return stored;
  }
  Result<void> hydrated = co_await hydrate_changes();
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

// Scans the whole channel. Messages without an id, such as drafts not yet sent, are skipped, and
// finding none is a success with an empty optional.
Task<Result<std::optional<Message>>> CoreEngine::find_message(std::string channel_id, std::string message_id) {
  Result<std::vector<Message>> messages = co_await store_->load_messages(channel_id);
  if (!messages) co_return unexpected(std::move(messages).error());
  for (Message& message : *messages) {
    if (message.id && *message.id == message_id) co_return std::optional<Message>(std::move(message));
  }
  co_return std::optional<Message>();
}

Task<Result<void>> CoreEngine::advance_last_seq(std::string channel_id, std::int64_t seq) {
  Result<std::int64_t> stored = co_await store_->last_seq(channel_id);
  if (!stored) co_return unexpected(std::move(stored).error());
  // Late or repeated seqs write nothing: with 10 stored, 8 and 10 both return here.
  if (*stored >= seq) co_return Result<void>();
  Result<void> written = co_await store_->set_last_seq(channel_id, seq);
  co_return written;
}

}  // namespace quelt::core
