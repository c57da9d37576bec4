#include <quelt/engine/change_recording_store.hpp>

namespace quelt::core {

// The names are recorded after the write and before the task completes: a hydration that
// read the channel while the write was under way reads it again.

Task<Result<void>> ChangeRecordingStore::set_last_read(std::string_view channel_id, std::int64_t value) {
  Result<void> written = co_await store_->set_last_read(channel_id, value);
  changed_.emplace(channel_id);
  co_return written;
}

Task<Result<void>> ChangeRecordingStore::upsert_message(const Message& message) {
  Result<void> written = co_await store_->upsert_message(message);
  changed_.emplace(message.channel_id);
  co_return written;
}

Task<Result<void>> ChangeRecordingStore::upsert_messages(std::span<const Message> messages) {
  Result<void> written = co_await store_->upsert_messages(messages);
  for (const Message& message : messages) changed_.emplace(message.channel_id);
  co_return written;
}

Task<Result<void>> ChangeRecordingStore::clear_channel(std::string_view channel_id) {
  Result<void> written = co_await store_->clear_channel(channel_id);
  changed_.emplace(channel_id);
  co_return written;
}

Task<Result<void>> ChangeRecordingStore::replace_channel(std::string_view channel_id, std::span<const Message> window,
                                                         std::int64_t head) {
  Result<void> written = co_await store_->replace_channel(channel_id, window, head);
  changed_.emplace(channel_id);
  co_return written;
}

}  // namespace quelt::core
