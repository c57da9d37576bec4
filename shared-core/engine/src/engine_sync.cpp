// CoreEngine::sync: catch-up by the server's channel heads.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <quelt/engine/core_engine.hpp>
#include <quelt/engine/message_from_server.hpp>

namespace quelt::core {

namespace {

// The most seqs missing up to the head that are caught up by paging.
constexpr std::uint64_t largest_paged_gap = 100;
// How many of the latest messages replace a channel's stored ones after a larger gap.
constexpr std::int64_t window_size = 50;
// The page size of the incremental catch-up; a shorter page means the channel is complete.
constexpr std::int64_t page_size = 500;

}  // namespace

Task<Result<SyncReport>> CoreEngine::sync() {
  // Heads read before a new connection's hold began are older than its subscription: what was
  // posted in between comes in no frame, so that hold waits for the next sync.
  const std::uint64_t holds_before = holds_begun_;
  Result<std::vector<ChannelHead>> heads = co_await transport_->sync_heads();
  if (!heads) co_return unexpected(std::move(heads).error());

  std::map<std::string, std::int64_t> mentions;
  for (const ChannelHead& head : *heads) {
    if (head.mentions > 0) mentions.insert_or_assign(head.channel_id, head.mentions);
  }
  mentions_ = std::move(mentions);

  // A hold of every position becomes one per channel, each released by its own catch-up.
  if (positions_held_ && holds_begun_ == holds_before) {
    positions_held_ = false;
    for (const ChannelHead& head : *heads) held_positions_.insert(head.channel_id);
  }

  SyncReport report;
  std::optional<CoreError> store_failure;
  for (const ChannelHead& head : *heads) {
    Result<CatchUp> caught_up = co_await catch_up(head);
    if (!caught_up) {  // that channel waits for the next sync
      if (caught_up.error().kind() == CoreError::Storage && !store_failure) store_failure = caught_up.error();
      continue;
    }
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
  // A store that refused a write is no caught-up channel: the caller hears of it.
  if (store_failure) co_return unexpected(std::move(*store_failure));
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
    coverage_.settle(channel_id, *stored_seq);
    co_return CatchUp::up_to_date;
  }

  Result<std::string> workspace_id = co_await workspace_for_channel(channel_id);
  if (!workspace_id) co_return unexpected(std::move(workspace_id).error());

  // Messages that realtime stored, or is bringing, are not missing.
  if (coverage_.missing(channel_id, *stored_seq, head.seq) > largest_paged_gap) {
    Result<void> replaced = co_await replace_with_window(*workspace_id, head);
    if (!replaced) co_return unexpected(std::move(replaced).error());
    co_return CatchUp::snapshotted;
  }
  Result<void> filled =
      co_await fill_gaps(*workspace_id, head, *stored_seq, coverage_.gaps(channel_id, *stored_seq, head.seq));
  if (!filled) co_return unexpected(std::move(filled).error());
  co_return CatchUp::differenced;
}

Task<Result<void>> CoreEngine::replace_with_window(const std::string& workspace_id, const ChannelHead& head) {
  const std::string& channel_id = head.channel_id;
  const std::int64_t after = head.seq > window_size ? head.seq - window_size : 0;
  Result<std::vector<ServerMessage>> window =
      co_await transport_->fetch_after(workspace_id, channel_id, after, window_size);
  if (!window) co_return unexpected(std::move(window).error());
  // The outbox lives in the store, and realtime may have stored messages past the head since
  // it was read: the store keeps both, in the same write as the clearing.
  const std::vector<Message> messages = messages_from_server(std::move(*window));
  Result<void> replaced = co_await store_->replace_channel(channel_id, messages, head.seq);
  if (!replaced) co_return replaced;
  co_return co_await settle_position(head, coverage_.stored_up_to(channel_id, head.seq, {}), true);
}

Task<Result<void>> CoreEngine::fill_gaps(const std::string& workspace_id, const ChannelHead& head,
                                         std::int64_t stored_seq, const std::vector<RealtimeCoverage::Gap>& gaps) {
  const std::string& channel_id = head.channel_id;
  std::vector<RealtimeCoverage::Filled> filled;
  bool complete = true;
  for (const RealtimeCoverage::Gap& gap : gaps) {
    // A gap below a run holds at most its own size of messages, so a page of that size holds
    // them all. The gap up to the head also brings what came after it, a page at a time.
    const bool up_to_head = gap.last == head.seq;
    const std::int64_t limit = up_to_head ? page_size : static_cast<std::int64_t>(gap.size());
    Result<std::vector<ServerMessage>> page =
        co_await transport_->fetch_after(workspace_id, channel_id, gap.after, limit);
    if (!page) co_return unexpected(std::move(page).error());
    const bool full = page->size() >= static_cast<std::size_t>(limit);
    std::int64_t highest = gap.after;
    for (const ServerMessage& server : *page) highest = std::max(highest, server.seq);
    const std::vector<Message> messages = messages_from_server(std::move(*page));
    Result<void> written = co_await store_->upsert_messages(messages);
    if (!written) co_return written;
    if (!up_to_head) {
      filled.push_back({gap.after, gap.last});
    } else {
      // A full page moves the position only as far as it reached; the next sync goes on from there.
      // Beyond the head the page proves nothing: a seq past it would blind the next catch-ups.
      complete = !full;
      filled.push_back({gap.after, full ? std::min(highest, head.seq) : head.seq});
    }
  }
  co_return co_await settle_position(head, coverage_.stored_up_to(channel_id, stored_seq, filled), complete);
}

Task<Result<void>> CoreEngine::settle_position(const ChannelHead& head, std::int64_t position, bool complete) {
  const std::string& channel_id = head.channel_id;
  Result<void> positioned = co_await store_->set_last_seq(channel_id, position);
  if (!positioned) co_return positioned;
  coverage_.settle(channel_id, position);
  // What the store may still lack up to the head is on its way through the socket, or was lost
  // with a connection that ended meanwhile: then the hold waits for the next sync.
  if (complete && coverage_.missing(channel_id, position, head.seq) == 0) held_positions_.erase(channel_id);
  co_return positioned;
}

}  // namespace quelt::core
