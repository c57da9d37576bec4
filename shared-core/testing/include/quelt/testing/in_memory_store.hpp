#pragma once

// InMemoryStore: a MessageStore held in memory, with the same behaviour as the SQLite store
// (channels in ascending id, messages in first-stored order, upserts keeping their place).
// Tests can make chosen operations fail with a storage error. Its operations never suspend.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <quelt/engine/message_store.hpp>

namespace quelt::core::testing {

enum class StoreOp {
  upsert_channel,
  list_channels,
  last_seq,
  set_last_seq,
  last_read,
  set_last_read,
  upsert_message,
  upsert_messages,
  load_messages,
  load_unsent,
  clear_channel,
  replace_channel,
};

class InMemoryStore final : public MessageStore {
 public:
  Task<Result<void>> upsert_channel(const Channel& channel) override;
  Task<Result<std::vector<Channel>>> list_channels() override;
  Task<Result<std::int64_t>> last_seq(std::string_view channel_id) override;
  Task<Result<void>> set_last_seq(std::string_view channel_id, std::int64_t value) override;
  Task<Result<std::int64_t>> last_read(std::string_view channel_id) override;
  Task<Result<void>> set_last_read(std::string_view channel_id, std::int64_t value) override;
  Task<Result<void>> upsert_message(const Message& message) override;
  Task<Result<void>> upsert_messages(std::span<const Message> messages) override;
  Task<Result<std::vector<Message>>> load_messages(std::string_view channel_id) override;
  Task<Result<std::vector<Message>>> load_unsent(std::string_view channel_id) override;
  Task<Result<void>> clear_channel(std::string_view channel_id) override;
  Task<Result<void>> replace_channel(std::string_view channel_id, std::span<const Message> window,
                                     std::int64_t head) override;

  // From now on every call of `op` fails with a storage error carrying `message`; with a
  // channel id, only the calls for that channel (upsert_message: the message's channel;
  // upsert_messages: a call with a message of that channel, which then stores none).
  void fail(StoreOp op, std::string message, std::optional<std::string> channel_id = std::nullopt);
  void clear_failures() { failures_.clear(); }
  // How many calls of `op` were made, failed ones included.
  std::size_t calls(StoreOp op) const;

 private:
  struct Failure {
    StoreOp op;
    std::string message;
    std::optional<std::string> channel_id;
  };
  struct ChannelMessages {
    std::vector<Message> messages;  // in first-stored order
    std::unordered_map<std::string, std::size_t> by_client_msg_id;
  };
  struct Positions {
    std::int64_t last_seq = 0;
    std::int64_t last_read = 0;
  };

  void store(const Message& message);
  // Counts the call; the injected failure for it, if any: one without a channel id, or one
  // whose channel id the call is for.
  std::optional<CoreError> enter(StoreOp op, std::string_view channel_id = {});
  std::optional<CoreError> enter(StoreOp op, const std::function<bool(std::string_view)>& for_channel);

  std::map<std::string, Channel, std::less<>> channels_;
  std::map<std::string, ChannelMessages, std::less<>> messages_;
  std::map<std::string, Positions, std::less<>> positions_;
  std::vector<Failure> failures_;
  std::map<StoreOp, std::size_t> calls_;
};

}  // namespace quelt::core::testing
