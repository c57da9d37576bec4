#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <quelt/engine/message_store.hpp>

namespace quelt::core {

// The engine's store: every call goes to the store it owns, and each write names the channel
// whose part of the snapshot it may have changed once it has completed (failed or not: a
// failed write may have stored part of its work elsewhere, and reading the channel again is
// always right). Hydration takes the names and reads those channels only. The channel list is
// read by every hydration, so channel writes need no name. On the engine's thread only.
class ChangeRecordingStore final : public MessageStore {
 public:
  explicit ChangeRecordingStore(std::unique_ptr<MessageStore> store) : store_(std::move(store)) {}

  // The channels written since the last take.
  std::set<std::string, std::less<>> take_changes() { return std::exchange(changed_, {}); }
  // Gives back what a hydration took but did not publish.
  void give_back(std::set<std::string, std::less<>> changes) { changed_.merge(changes); }

  Task<Result<void>> upsert_channel(const Channel& channel) override { return store_->upsert_channel(channel); }
  Task<Result<std::vector<Channel>>> list_channels() override { return store_->list_channels(); }
  Task<Result<std::int64_t>> last_seq(std::string_view channel_id) override { return store_->last_seq(channel_id); }
  Task<Result<void>> set_last_seq(std::string_view channel_id, std::int64_t value) override {
    return store_->set_last_seq(channel_id, value);  // not in the snapshot
  }
  Task<Result<std::int64_t>> last_read(std::string_view channel_id) override { return store_->last_read(channel_id); }
  Task<Result<void>> set_last_read(std::string_view channel_id, std::int64_t value) override;
  Task<Result<void>> upsert_message(const Message& message) override;
  Task<Result<void>> upsert_messages(std::span<const Message> messages) override;
  Task<Result<std::vector<Message>>> load_messages(std::string_view channel_id) override {
    return store_->load_messages(channel_id);
  }
  Task<Result<void>> clear_channel(std::string_view channel_id) override;
  Task<Result<void>> replace_channel(std::string_view channel_id, std::span<const Message> window,
                                     std::int64_t head) override;

 private:
  std::unique_ptr<MessageStore> store_;
  std::set<std::string, std::less<>> changed_;
};

}  // namespace quelt::core
