#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <quelt/engine/message_store.hpp>

namespace quelt::core {

// The engine's store: every call goes to the store it owns, and each write records, once it
// has completed, what it may have changed in the snapshot: the messages a write stored, or, for
// a write that failed (it may have stored part of its work) or that replaced a channel's
// messages, that the channel is to be read again in full. Hydration takes the record and reads
// only what it names. The channel list is read by every hydration, so channel writes record
// nothing. On the engine's thread only.
class ChangeRecordingStore final : public MessageStore {
 public:
  // What was written into one channel since the last take. Any entry means that the channel's
  // read position is to be read again too.
  struct ChannelChanges {
    bool reread = false;            // its messages are to be read again in full
    std::vector<Message> written;   // otherwise the messages stored, in the order written
  };
  using Changes = std::map<std::string, ChannelChanges, std::less<>>;

  explicit ChangeRecordingStore(std::unique_ptr<MessageStore> store) : store_(std::move(store)) {}

  // What was written since the last take.
  Changes take_changes() { return std::exchange(changed_, {}); }
  // Gives back what a hydration took but did not publish; it was written before what has been
  // recorded since.
  void give_back(Changes older);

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
  Task<Result<std::vector<Message>>> load_unsent(std::string_view channel_id) override {
    return store_->load_unsent(channel_id);
  }
  Task<Result<void>> clear_channel(std::string_view channel_id) override;
  Task<Result<void>> replace_channel(std::string_view channel_id, std::span<const Message> window,
                                     std::int64_t head) override;

 private:
  std::unique_ptr<MessageStore> store_;
  ChannelChanges& changes_of(std::string_view channel_id);
  void reread(std::string_view channel_id) { changes_of(channel_id) = ChannelChanges{true, {}}; }

  Changes changed_;
};

}  // namespace quelt::core
