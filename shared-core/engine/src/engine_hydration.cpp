// Hydration: the snapshot read from the store, in full (CoreEngine::hydrate) or for the
// channels written since the last publication (CoreEngine::hydrate_changes).
#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <quelt/engine/core_engine.hpp>

namespace quelt::core {

namespace {

// Messages above the read position count as unread; a negative position counts as 0.
std::int64_t count_unread(const std::vector<Message>& messages, std::int64_t last_read) {
  const std::int64_t from = std::max<std::int64_t>(last_read, 0);
  return std::count_if(messages.begin(), messages.end(), [from](const Message& m) { return m.seq > from; });
}

}  // namespace

Task<Result<void>> CoreEngine::hydrate() { co_return co_await hydrate_from_store(true); }

Task<Result<void>> CoreEngine::hydrate_changes() { co_return co_await hydrate_from_store(false); }

Task<Result<void>> CoreEngine::hydrate_from_store(bool every_channel) {
  // One at a time, so that each splices into what the one before it published.
  AsyncMutex::Guard one_at_a_time = co_await hydrate_lock_.lock();
  std::set<std::string, std::less<>> changes = store_->take_changes();

  auto failed = [&](CoreError error) {
    store_->give_back(std::move(changes));
    return unexpected(std::move(error));
  };

  Result<std::vector<Channel>> channels = co_await store_->list_channels();
  if (!channels) co_return failed(std::move(channels).error());
  std::vector<SnapshotLayout::FreshChannel> fresh;
  for (std::size_t i = 0; i < channels->size(); ++i) {
    const std::string& id = (*channels)[i].id;
    if (!every_channel && layout_.holds(id) && !changes.contains(id)) continue;
    Result<std::vector<Message>> messages = co_await store_->load_messages(id);
    if (!messages) co_return failed(std::move(messages).error());
    Result<std::int64_t> last_read = co_await store_->last_read(id);
    if (!last_read) co_return failed(std::move(last_read).error());
    const std::int64_t unread = count_unread(*messages, *last_read);
    fresh.push_back(SnapshotLayout::FreshChannel{i, std::move(*messages), unread});
  }

  state_watch_.send_modify([&](EngineSnapshot& snapshot) {
    layout_.splice(snapshot, std::move(*channels), std::move(fresh));
    snapshot.online_users.assign(online_users_.begin(), online_users_.end());
    snapshot.mentions = mentions_;
  });
  co_return Result<void>();
}

}  // namespace quelt::core
