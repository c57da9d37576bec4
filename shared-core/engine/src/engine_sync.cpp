// CoreEngine::sync: catch-up by the server's channel heads.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <quelt/engine/core_engine.hpp>
#include <quelt/engine/message_from_server.hpp>

namespace quelt::core {

namespace {

// The largest gap between the head and the stored position that is caught up by paging.
constexpr std::uint64_t largest_paged_gap = 100;
// How many of the latest messages replace a channel's stored ones after a larger gap.
constexpr std::int64_t window_size = 50;
// The page size of the incremental catch-up; a shorter page means the channel is complete.
constexpr std::int64_t page_size = 500;

// head - stored for head > stored, exact however far apart the two are.
std::uint64_t gap_between(std::int64_t head, std::int64_t stored) {
  return static_cast<std::uint64_t>(head) - static_cast<std::uint64_t>(stored);
}

}  // namespace

Task<Result<SyncReport>> CoreEngine::sync() {
  Result<std::vector<ChannelHead>> heads = co_await transport_->sync_heads();
  if (!heads) co_return unexpected(std::move(heads).error());

  std::map<std::string, std::int64_t> mentions;
  for (const ChannelHead& head : *heads) {
    if (head.mentions > 0) mentions.insert_or_assign(head.channel_id, head.mentions);
  }
  mentions_ = std::move(mentions);

  // A hold of every position becomes one per channel, each released by its own catch-up.
  if (std::exchange(positions_held_, false)) {
    for (const ChannelHead& head : *heads) held_positions_.insert(head.channel_id);
  }

  SyncReport report;
  for (const ChannelHead& head : *heads) {
    Result<CatchUp> caught_up = co_await catch_up(head);
    if (!caught_up) continue;  // that channel waits for the next sync
    switch (*caught_up) {
      case CatchUp::differenced: ++report.differenced; break;
      case CatchUp::snapshotted: ++report.snapshotted; break;
      case CatchUp::up_to_date: ++report.up_to_date; break;
    }
  }

  // In full: another engine on the same store (a second tab) may have written channels that
  // this one did not, and a catch-up is where they are seen.
  Result<void> hydrated = co_await hydrate();
  if (!hydrated) co_return unexpected(std::move(hydrated).error());
  co_return report;
}

Task<Result<CoreEngine::CatchUp>> CoreEngine::catch_up(const ChannelHead& head) {
  const std::string& channel_id = head.channel_id;
  Result<std::int64_t> last_read = co_await store_->last_read(channel_id);
  if (!last_read) co_return unexpected(std::move(last_read).error());
  if (head.last_read_seq > *last_read) {
    Result<void> raised = co_await store_->set_last_read(channel_id, head.last_read_seq);
    if (!raised) co_return unexpected(std::move(raised).error());
  }

  Result<std::int64_t> stored_seq = co_await store_->last_seq(channel_id);
  if (!stored_seq) co_return unexpected(std::move(stored_seq).error());
  if (head.seq <= *stored_seq) {
    held_positions_.erase(channel_id);
    co_return CatchUp::up_to_date;
  }

  Result<std::string> workspace_id = co_await workspace_for_channel(channel_id);
  if (!workspace_id) co_return unexpected(std::move(workspace_id).error());

  if (gap_between(head.seq, *stored_seq) > largest_paged_gap) {
    Result<void> replaced = co_await replace_with_window(*workspace_id, head);
    if (!replaced) co_return unexpected(std::move(replaced).error());
    co_return CatchUp::snapshotted;
  }
  Result<void> paged = co_await page_after(*workspace_id, head, *stored_seq);
  if (!paged) co_return unexpected(std::move(paged).error());
  co_return CatchUp::differenced;
}

Task<Result<void>> CoreEngine::replace_with_window(const std::string& workspace_id, const ChannelHead& head) {
  const std::string& channel_id = head.channel_id;
  const std::int64_t after = head.seq > window_size ? head.seq - window_size : 0;
  Result<std::vector<ServerMessage>> window =
      co_await transport_->fetch_after(workspace_id, channel_id, after, window_size);
  if (!window) co_return unexpected(std::move(window).error());

  // The outbox lives in the store: messages not sent yet survive the clearing, unless the
  // window brings the server's copy of one of them.
  Result<std::vector<Message>> stored = co_await store_->load_messages(channel_id);
  if (!stored) co_return unexpected(std::move(stored).error());
  std::vector<Message> unsent;
  for (Message& message : *stored) {
    if (message.status == MessageStatus::sent) continue;
    const bool in_window = std::any_of(window->begin(), window->end(), [&](const ServerMessage& server) {
      return server.client_msg_id == message.client_msg_id;
    });
    if (!in_window) unsent.push_back(std::move(message));
  }

  Result<void> cleared = co_await store_->clear_channel(channel_id);
  if (!cleared) co_return cleared;
  std::vector<Message> messages = messages_from_server(std::move(*window));
  std::move(unsent.begin(), unsent.end(), std::back_inserter(messages));
  Result<void> written = co_await store_->upsert_messages(messages);
  if (!written) co_return written;
  Result<void> positioned = co_await store_->set_last_seq(channel_id, head.seq);
  if (positioned) held_positions_.erase(channel_id);
  co_return positioned;
}

Task<Result<void>> CoreEngine::page_after(const std::string& workspace_id, const ChannelHead& head,
                                          std::int64_t stored_seq) {
  const std::string& channel_id = head.channel_id;
  Result<std::vector<ServerMessage>> page =
      co_await transport_->fetch_after(workspace_id, channel_id, stored_seq, page_size);
  if (!page) co_return unexpected(std::move(page).error());
  const bool complete = page->size() < static_cast<std::size_t>(page_size);
  std::int64_t highest = stored_seq;
  for (const ServerMessage& server : *page) highest = std::max(highest, server.seq);
  const std::vector<Message> messages = messages_from_server(std::move(*page));
  Result<void> written = co_await store_->upsert_messages(messages);
  if (!written) co_return written;
  // A full page moves the position only as far as it reached; the next sync goes on from there.
  const std::int64_t position = complete ? head.seq : highest;
  Result<void> positioned = co_await store_->set_last_seq(channel_id, position);
  if (positioned && complete) held_positions_.erase(channel_id);
  co_return positioned;
}

}  // namespace quelt::core
