#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include <quelt/async/task.hpp>
#include <quelt/base/result.hpp>
#include <quelt/engine/core_error.hpp>
#include <quelt/records/channel.hpp>
#include <quelt/records/message.hpp>

namespace quelt::core {

// The local store of channels, messages and per-channel positions (last_seq, last_read).
//
// Each call gives a lazy Task that does nothing until it is awaited; the texts and records
// passed in must outlive it. Failures complete the task with a CoreError. A stored message is
// keyed by its channel id and client_msg_id. The setters store the value given, lower or
// higher than before; that positions only rise is the engine's rule.
class MessageStore {
 public:
  virtual ~MessageStore() = default;

  // Inserts the channel or replaces its workspace id, name and kind.
  virtual Task<Result<void>> upsert_channel(const Channel& channel) = 0;
  virtual Task<Result<std::vector<Channel>>> list_channels() = 0;
  // 0 when nothing is stored for the channel.
  virtual Task<Result<std::int64_t>> last_seq(std::string_view channel_id) = 0;
  virtual Task<Result<void>> set_last_seq(std::string_view channel_id, std::int64_t value) = 0;
  // 0 when nothing is stored for the channel.
  virtual Task<Result<std::int64_t>> last_read(std::string_view channel_id) = 0;
  virtual Task<Result<void>> set_last_read(std::string_view channel_id, std::int64_t value) = 0;
  // Inserts the message, or replaces every field of the stored message with the same key,
  // which keeps its place in the channel's order.
  virtual Task<Result<void>> upsert_message(const Message& message) = 0;
  // Stores the messages as upsert_message would one after the other, in as few writes as the
  // store can: all of one channel's messages or none of them (a page of history is one write).
  // An empty list writes nothing and waits for no lock.
  virtual Task<Result<void>> upsert_messages(std::span<const Message> messages) = 0;
  // The channel's messages in the order in which each was first stored.
  virtual Task<Result<std::vector<Message>>> load_messages(std::string_view channel_id) = 0;
  // The channel's messages whose status is not "sent", in the same order; reading them costs
  // what they are, not what the channel holds.
  virtual Task<Result<std::vector<Message>>> load_unsent(std::string_view channel_id) = 0;
  // Removes every message of the channel; its channel record and positions stay.
  virtual Task<Result<void>> clear_channel(std::string_view channel_id) = 0;
  // In one write, all or nothing: the channel's messages become `window` followed by the stored
  // ones that the window does not hold (by client message id) and that are not sent yet or whose
  // seq is above `head`, in their stored order. What is kept is read inside that write, so a
  // message stored meanwhile by another engine on the same data is kept too. Its channel record
  // and positions stay.
  virtual Task<Result<void>> replace_channel(std::string_view channel_id, std::span<const Message> window,
                                             std::int64_t head) = 0;
};

}  // namespace quelt::core
