// Read markers and older pages: CoreEngine::mark_read and CoreEngine::load_older.
#include <string>
#include <utility>
#include <vector>

#include <quelt/engine/core_engine.hpp>
#include <quelt/engine/message_from_server.hpp>

namespace quelt::core {

Task<Result<void>> CoreEngine::mark_read(std::string channel_id, std::int64_t seq) {
  Result<std::int64_t> stored = co_await store_->last_read(channel_id);
  if (!stored) co_return unexpected(std::move(stored).error());
  if (seq > *stored) {
    Result<void> raised = co_await store_->set_last_read(channel_id, seq);
    if (!raised) co_return raised;
  }
  // The server is told the position asked for, even below the stored one; a channel the
  // store does not hold, or a refused marker, is no failure of the step.
  Result<std::string> workspace_id = co_await workspace_for_channel(channel_id);
  if (workspace_id) {
    Result<void> posted = co_await transport_->send_read_marker(*workspace_id, channel_id, seq);
    (void)posted;
  }
  Result<void> hydrated = co_await hydrate_changes();
  co_return hydrated;
}

Task<Result<std::uint64_t>> CoreEngine::load_older(std::string channel_id, std::int64_t before_seq,
                                                   std::int64_t limit) {
  Result<std::string> workspace_id = co_await workspace_for_channel(channel_id);
  if (!workspace_id) co_return unexpected(std::move(workspace_id).error());
  Result<std::vector<ServerMessage>> page =
      co_await transport_->fetch_before(*workspace_id, channel_id, before_seq, limit);
  if (!page) co_return unexpected(std::move(page).error());
  const std::uint64_t count = page->size();
  const std::vector<Message> messages = messages_from_server(std::move(*page));
  Result<void> written = co_await store_->upsert_messages(messages);
  if (!written) co_return unexpected(std::move(written).error());
  // Older messages never move the catch-up or read positions.
  if (count == 0) co_return std::uint64_t{0};
  Result<void> hydrated = co_await hydrate_changes();
  if (!hydrated) co_return unexpected(std::move(hydrated).error());
  co_return count;
}

}  // namespace quelt::core
