#pragma once

// StoreView: a MessageStore that passes every call to a store owned elsewhere, so that a second
// engine (a reference, or a fresh one per benchmark round) can work on the same data.

#include <cstdint>
#include <string_view>
#include <vector>

#include <quelt/engine/message_store.hpp>

namespace quelt::core::testing {

class StoreView final : public MessageStore {
 public:
  // `store` must outlive the view.
  explicit StoreView(MessageStore& store) : store_(&store) {}

  Task<Result<void>> upsert_channel(const Channel& channel) override { return store_->upsert_channel(channel); }
  Task<Result<std::vector<Channel>>> list_channels() override { return store_->list_channels(); }
  Task<Result<std::int64_t>> last_seq(std::string_view channel_id) override { return store_->last_seq(channel_id); }
  Task<Result<void>> set_last_seq(std::string_view channel_id, std::int64_t value) override {
    return store_->set_last_seq(channel_id, value);
  }
  Task<Result<std::int64_t>> last_read(std::string_view channel_id) override { return store_->last_read(channel_id); }
  Task<Result<void>> set_last_read(std::string_view channel_id, std::int64_t value) override {
    return store_->set_last_read(channel_id, value);
  }
  Task<Result<void>> upsert_message(const Message& message) override { return store_->upsert_message(message); }
  Task<Result<void>> upsert_messages(std::span<const Message> messages) override {
    return store_->upsert_messages(messages);
  }
  Task<Result<std::vector<Message>>> load_messages(std::string_view channel_id) override {
    return store_->load_messages(channel_id);
  }
  Task<Result<std::vector<Message>>> load_unsent(std::string_view channel_id) override {
    return store_->load_unsent(channel_id);
  }
  Task<Result<void>> clear_channel(std::string_view channel_id) override { return store_->clear_channel(channel_id); }
  Task<Result<void>> replace_channel(std::string_view channel_id, std::span<const Message> window,
                                     std::int64_t head) override {
    return store_->replace_channel(channel_id, window, head);
  }

 private:
  MessageStore* store_;
};

}  // namespace quelt::core::testing
