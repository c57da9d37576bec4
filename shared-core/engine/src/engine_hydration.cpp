// Hydration: the snapshot read from the store, in full (CoreEngine::hydrate) or for what was
// written since the last publication (CoreEngine::hydrate_changes).
#include <string>
#include <utility>
#include <vector>

#include <quelt/engine/core_engine.hpp>

namespace quelt::core {

Task<Result<void>> CoreEngine::hydrate() { co_return co_await hydrate_from_store(true); }

Task<Result<void>> CoreEngine::hydrate_changes() { co_return co_await hydrate_from_store(false); }

Task<Result<void>> CoreEngine::hydrate_from_store(bool every_channel) {
  // One at a time, so that each splices into what the one before it published.
  AsyncMutex::Guard one_at_a_time = co_await hydrate_lock_.lock();
  ChangeRecordingStore::Changes changes = store_->take_changes();
  std::vector<SnapshotLayout::ChannelRead> reads;
  std::vector<std::string> patched;  // the channel of each read that took written messages

  auto failed = [&](CoreError error) {
    auto next = patched.begin();
    for (SnapshotLayout::ChannelRead& read : reads) {
      if (!read.whole) changes[*next++].written = std::move(read.messages);
    }
    store_->give_back(std::move(changes));
    return unexpected(std::move(error));
  };

  Result<std::vector<Channel>> channels = co_await store_->list_channels();
  if (!channels) co_return failed(std::move(channels).error());
  for (std::size_t i = 0; i < channels->size(); ++i) {
    const std::string& id = (*channels)[i].id;
    const auto changed = changes.find(id);
    const bool held = layout_.holds(id);
    if (!every_channel && held && changed == changes.end()) continue;
    SnapshotLayout::ChannelRead read;
    read.index = i;
    if (every_channel || !held || changed->second.reread) {
      Result<std::vector<Message>> messages = co_await store_->load_messages(id);
      if (!messages) co_return failed(std::move(messages).error());
      read.messages = std::move(*messages);
    } else {
      // What the step stored is what the store now holds of those messages: nothing else of
      // the channel is read.
      read.whole = false;
      read.messages = std::move(changed->second.written);
      patched.push_back(id);
    }
    Result<std::int64_t> last_read = co_await store_->last_read(id);
    reads.push_back(std::move(read));
    if (!last_read) co_return failed(std::move(last_read).error());
    reads.back().last_read = *last_read;
  }

  state_watch_.send_modify([&](EngineSnapshot& snapshot) {
    layout_.splice(snapshot, std::move(*channels), std::move(reads));
    snapshot.online_users.assign(online_users_.begin(), online_users_.end());
    snapshot.mentions = mentions_;
  });
  co_return Result<void>();
}

}  // namespace quelt::core
