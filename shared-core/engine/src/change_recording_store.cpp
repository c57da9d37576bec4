/*
 * Wraps another message store and notes, per channel, what hydration must pick up after each
 * write. A successful upsert keeps the messages themselves, so hydrate_from_store can splice them
 * in without loading the channel. Clears, replacements and failed upserts mark the channel for a
 * full reread instead. Hydration takes the notes and hands them back through give_back when it
 * fails.
 */
#include <quelt/engine/change_recording_store.hpp>

#include <iterator>

namespace quelt::core {

// The changes are recorded after the write and before the task completes: a hydration that
// read the channel while the write was under way applies the write again.

void ChangeRecordingStore::give_back(Changes older) {
  // Older writes stay in front and newer ones are appended: older [a] and newer [b] give [a, b],
  // so the later write of a message is applied last.
  for (auto& [channel_id, newer] : changed_) {
    ChannelChanges& merged = older[channel_id];
    // A full reread covers any single messages, so they are dropped.
    if (merged.reread || newer.reread) {
      merged = ChannelChanges{true, {}};
      continue;
    }
    merged.written.insert(merged.written.end(), std::make_move_iterator(newer.written.begin()),
                          std::make_move_iterator(newer.written.end()));
  }
  changed_ = std::move(older);
}

ChangeRecordingStore::ChannelChanges& ChangeRecordingStore::changes_of(std::string_view channel_id) {
  auto found = changed_.find(channel_id);
  if (found == changed_.end()) found = changed_.emplace(std::string(channel_id), ChannelChanges{}).first;
  return found->second;
}

Task<Result<void>> ChangeRecordingStore::set_last_read(std::string_view channel_id, std::int64_t value) {
  Result<void> written = co_await store_->set_last_read(channel_id, value);
  // An entry with no messages is enough for hydrate_changes to visit the channel and read its
  // last-read position again.
  changes_of(channel_id);
  co_return written;
}

Task<Result<void>> ChangeRecordingStore::upsert_message(const Message& message) {
  Result<void> written = co_await store_->upsert_message(message);
  if (!written) {
    // After a failure the message alone cannot tell what the store holds.
    reread(message.channel_id);
  } else if (ChannelChanges& changes = changes_of(message.channel_id); !changes.reread) {
    changes.written.push_back(message);
  }
  co_return written;
}

Task<Result<void>> ChangeRecordingStore::upsert_messages(std::span<const Message> messages) {
  Result<void> written = co_await store_->upsert_messages(messages);
  for (const Message& message : messages) {
    if (!written) {
      reread(message.channel_id);
    } else if (ChannelChanges& changes = changes_of(message.channel_id); !changes.reread) {
      changes.written.push_back(message);
    }
  }
  co_return written;
}

Task<Result<void>> ChangeRecordingStore::clear_channel(std::string_view channel_id) {
  Result<void> written = co_await store_->clear_channel(channel_id);
  reread(channel_id);
  co_return written;
}

Task<Result<void>> ChangeRecordingStore::replace_channel(std::string_view channel_id, std::span<const Message> window,
                                                         std::int64_t head) {
  Result<void> written = co_await store_->replace_channel(channel_id, window, head);
  reread(channel_id);
  co_return written;
}

}  // namespace quelt::core
