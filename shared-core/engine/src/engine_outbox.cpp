// The outbox: CoreEngine::enqueue_message stores a draft as a pending message, and
// CoreEngine::flush sends every stored message that is not "sent".
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <quelt/engine/core_engine.hpp>
#include <quelt/engine/message_from_server.hpp>
#include <quelt/records/attachment.hpp>

namespace quelt::core {

namespace {

NewMessageRequest request_for(const Message& message) {
  NewMessageRequest request;
  request.client_msg_id = message.client_msg_id;
  request.body = message.body;
  if (message.reply_to) request.reply_to_message_id = message.reply_to->message_id;
  if (message.forwarded_from) request.forward_of_message_id = message.forwarded_from->message_id;
  request.attachment_ids.reserve(message.attachments.size());
  for (const Attachment& attachment : message.attachments) request.attachment_ids.push_back(attachment.id);
  request.sticker_id = message.sticker_id;
  return request;
}

}  // namespace

Task<Result<std::string>> CoreEngine::enqueue_message(std::string channel_id, Draft draft) {
  // The number is used up even when storing fails.
  const std::uint64_t number = ++message_counter_;
  Message message;
  message.channel_id = std::move(channel_id);
  message.author_id = user_id_;
  message.client_msg_id = client_id_ + ":" + std::to_string(number);
  message.body = std::move(draft.body);
  message.status = MessageStatus::sending;
  message.reply_to = std::move(draft.reply_to);
  message.forwarded_from = std::move(draft.forwarded_from);
  message.attachments.reserve(draft.attachment_ids.size());
  for (std::string& id : draft.attachment_ids) message.attachments.push_back(new_uploading_attachment(std::move(id)));
  message.sticker_id = std::move(draft.sticker_id);

  Result<void> stored = co_await store_->upsert_message(message);
  if (!stored) co_return unexpected(std::move(stored).error());
  Result<void> hydrated = co_await hydrate_changes();
  if (!hydrated) {
    co_await publish_failed(std::move(message));
    co_return unexpected(std::move(hydrated).error());
  }
  co_return std::move(message.client_msg_id);
}

Task<Result<void>> CoreEngine::flush() {
  // Overlapping flushes would post the same pending message twice at once.
  AsyncMutex::Guard one_at_a_time = co_await flush_lock_.lock();

  Result<std::vector<Channel>> channels = co_await store_->list_channels();
  if (!channels) co_return unexpected(std::move(channels).error());
  for (const Channel& channel : *channels) {
    Result<std::vector<Message>> messages = co_await store_->load_unsent(channel.id);
    if (!messages) co_return unexpected(std::move(messages).error());
    for (Message& message : *messages) {
      Result<bool> go_on = co_await send_pending(channel.workspace_id, std::move(message));
      if (!go_on) co_return unexpected(std::move(go_on).error());
      // The server must never get a channel's later message first: after a failure that may
      // clear, the rest wait for the next flush, behind this one.
      if (!*go_on) break;
    }
  }
  Result<void> hydrated = co_await hydrate_changes();
  co_return hydrated;
}

Task<Result<bool>> CoreEngine::send_pending(const std::string& workspace_id, Message pending) {
  const NewMessageRequest request = request_for(pending);
  Result<ServerMessage> sent = co_await transport_->send_message(workspace_id, pending.channel_id, request);
  if (sent) {
    const Message copy = message_from_server(std::move(*sent));
    Result<void> stored = co_await store_->upsert_message(copy);
    if (!stored) co_return unexpected(std::move(stored).error());
    // Held now, so the next catch-up does not count it as missing.
    if (copy.seq > 0) coverage_.present(copy.channel_id, copy.seq);
    co_return true;
  }
  // The send failed, but its echo or a sync page may have stored the server's copy while it
  // was under way: a sent row is never turned back. Otherwise the row as it is now (other
  // steps may have changed it meanwhile) is marked failed.
  Result<std::vector<Message>> unsent = co_await store_->load_unsent(pending.channel_id);
  if (!unsent) co_return unexpected(std::move(unsent).error());
  auto row = std::find_if(unsent->begin(), unsent->end(),
                          [&](const Message& m) { return m.client_msg_id == pending.client_msg_id; });
  if (row == unsent->end()) co_return true;
  pending = std::move(*row);
  pending.status = MessageStatus::failed;
  Result<void> stored = co_await store_->upsert_message(pending);
  if (!stored) {
    co_await publish_failed(std::move(pending));
    co_return unexpected(std::move(stored).error());
  }
  // A refused message is refused again at every flush; the ones after it cannot overtake it.
  co_return sent.error().refused();
}

Task<void> CoreEngine::publish_failed(Message message) {
  // Between hydrations, so that none splices a list read before this one.
  AsyncMutex::Guard one_at_a_time = co_await hydrate_lock_.lock();
  std::vector<Channel> channels = state_watch_.borrow().channels;
  const auto channel = std::find_if(channels.begin(), channels.end(),
                                    [&](const Channel& held) { return held.id == message.channel_id; });
  if (channel == channels.end() || !layout_.holds(message.channel_id)) co_return;
  std::vector<SnapshotLayout::ChannelRead> reads(1);
  reads[0].index = static_cast<std::size_t>(channel - channels.begin());
  // The store may be failing by now: then the position published last.
  Result<std::int64_t> last_read = co_await store_->last_read(message.channel_id);
  reads[0].last_read = last_read ? *last_read : layout_.last_read(message.channel_id);
  reads[0].whole = false;
  message.status = MessageStatus::failed;
  reads[0].messages.push_back(std::move(message));
  state_watch_.send_modify(
      [&](EngineSnapshot& snapshot) { layout_.splice(snapshot, std::move(channels), std::move(reads)); });
}

}  // namespace quelt::core
