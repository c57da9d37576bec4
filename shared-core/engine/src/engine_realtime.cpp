/*
 * Applies realtime events to the store and keeps the record of which channel seqs arrived. A
 * message, edit or deletion is written first, then the channel's last seq is raised, and
 * record_seq notes the outcome for the next sync. apply_event handles one event and publishes it;
 * store_events handles a batch and leaves publishing to its caller unless something failed.
 * Presence lives only in memory and reaches the snapshot at the next hydration. Frames that could
 * not be used go through frame_lost or frame_unreadable, which hold positions instead of storing
 * anything.
 */
#include <quelt/engine/core_engine.hpp>
#include <quelt/engine/message_from_server.hpp>

#include <quelt/json/json_value.hpp>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace quelt::core {

namespace {

// Upserting by channel and client message id makes the echo of our own send replace its local
// copy; the frame carries no sticker, so a stored one is cleared.
Task<Result<void>> apply_message(CoreEngine& engine, MessageEvent event) {
  const Message message = message_from_server(std::move(event));
  // The write comes before the position: if it fails, the last seq is not raised past a message
  // the store lacks.
  Result<void> stored = co_await engine.store().upsert_message(message);
  if (!stored) co_return stored;
  co_return co_await engine.advance_last_seq(message.channel_id, message.seq);
}

// An edit or deletion of a message the channel does not hold still moves the channel's seq.
template <typename Change>
Task<Result<void>> apply_change(CoreEngine& engine, std::string channel_id, std::string message_id, std::int64_t seq,
                                Change change) {
  Result<std::optional<Message>> found = co_await engine.find_message(channel_id, std::move(message_id));
  if (!found) co_return unexpected(std::move(found).error());
  if (*found) {
    Message& message = **found;
    // The message takes the seq of its change: one stored at 12 and edited at 40 holds 40
    // afterwards.
    message.seq = seq;
    change(message);
    Result<void> stored = co_await engine.store().upsert_message(message);
    if (!stored) co_return stored;
  }
  co_return co_await engine.advance_last_seq(std::move(channel_id), seq);
}

// Whether an attachment with that id was held and rewritten.
Task<Result<bool>> apply_attachment_update(CoreEngine& engine, RealtimeEvent::AttachmentUpdated update) {
  // The update names no message, so the channel's messages are searched for the attachment. The
  // first match ends the search, which is why the fields can be moved out of the update.
  Result<std::vector<Message>> messages = co_await engine.store().load_messages(update.channel_id);
  if (!messages) co_return unexpected(std::move(messages).error());
  for (Message& message : *messages) {
    for (Attachment& attachment : message.attachments) {
      if (attachment.id != update.attachment_id) continue;
      // The frame holds the whole processing state: what it leaves out is cleared.
      attachment.kind = std::move(update.kind);
      attachment.status = std::move(update.status);
      attachment.width = update.width;
      attachment.height = update.height;
      attachment.duration_ms = update.duration_ms;
      attachment.waveform = std::move(update.waveform);
      attachment.thumb = std::move(update.thumb);
      attachment.failed_reason = std::move(update.failed_reason);
      Result<void> stored = co_await engine.store().upsert_message(message);
      if (!stored) co_return unexpected(std::move(stored).error());
      co_return true;
    }
  }
  co_return false;
}

}  // namespace

// Hydrates only when store_event reports a change, so typing or an unknown attachment publishes
// nothing.
Task<Result<void>> CoreEngine::apply_event(RealtimeEvent event) {
  Result<bool> stored = co_await store_event(std::move(event));
  if (!stored) co_return unexpected(std::move(stored).error());
  if (!*stored) co_return Result<void>();
  co_return co_await hydrate_changes();
}

// The result tells whether there may be something new to publish, not whether the event was known.
// An edit of a message that is not held still answers true.
Task<Result<bool>> CoreEngine::store_event(RealtimeEvent event) {
  auto changed = [](Result<void> step) -> Result<bool> {
    if (!step) return unexpected(std::move(step).error());
    return true;
  };
  if (auto* message = std::get_if<RealtimeEvent::Message>(&event.value)) {
    // Copied first, because the event is moved away before record_seq needs them.
    const std::string channel_id = message->event->channel_id;
    const std::int64_t seq = message->event->seq;
    co_return changed(record_seq(channel_id, seq, co_await apply_message(*this, std::move(*message->event))));
  }
  if (auto* edited = std::get_if<RealtimeEvent::MessageEdited>(&event.value)) {
    const std::string channel_id = edited->channel_id;
    const std::int64_t seq = edited->seq;
    co_return changed(
        record_seq(channel_id, seq,
                   co_await apply_change(*this, std::move(edited->channel_id), std::move(edited->message_id),
                                         edited->seq, [&edited](Message& message) {
                                           // Runs only when the message was found; the event lives
                                           // in this coroutine's frame, so the captured pointer
                                           // stays valid across the awaits.
                                           message.body = std::move(edited->body);
                                           message.edited_at = edited->edited_at;
                                         })));
  }
  if (auto* deleted = std::get_if<RealtimeEvent::MessageDeleted>(&event.value)) {
    // The frame carries no time: the row is marked with the message's own creation time.
    const std::string channel_id = deleted->channel_id;
    const std::int64_t seq = deleted->seq;
    co_return changed(
        record_seq(channel_id, seq,
                   co_await apply_change(*this, std::move(deleted->channel_id), std::move(deleted->message_id),
                                         deleted->seq, [](Message& message) {
                                           message.body.clear();
                                           // Without a creation time a default Timestamp is used,
                                           // so deleted_at is set in either case.
                                           message.deleted_at = message.created_at.value_or(Timestamp{});
                                         })));
  }
  if (auto* update = std::get_if<RealtimeEvent::AttachmentUpdated>(&event.value)) {
    co_return co_await apply_attachment_update(*this, std::move(*update));
  }
  if (auto* presence = std::get_if<RealtimeEvent::Presence>(&event.value)) {
    if (presence->online) {
      online_users_.insert(presence->user_id);
    } else {
      online_users_.erase(presence->user_id);
    }
    co_return true;
  }
  co_return false;  // typing, reaction, ack and error change nothing
}

// Consecutive messages are written together, other events one by one in order. Message, message,
// edit, message makes a run of two, the edit, then a run of one, so the edit finds the messages
// that came before it.
Task<Result<bool>> CoreEngine::store_events(std::vector<RealtimeEvent> events) {
  bool changed = false;
  Result<void> first_failure;
  auto note = [&first_failure](const Result<void>& step) {
    // first_failure starts as a success and takes only the first error; later events are still
    // applied.
    if (!step && first_failure) first_failure = unexpected(step.error());
  };
  for (std::size_t next = 0; next < events.size();) {
    std::vector<Message> messages;
    for (; next < events.size(); ++next) {
      auto* frame = std::get_if<RealtimeEvent::Message>(&events[next].value);
      if (!frame) break;
      messages.push_back(message_from_server(std::move(*frame->event)));
    }
    if (messages.empty()) {
      Result<bool> stored = co_await store_event(std::move(events[next++]));
      if (!stored) note(unexpected(std::move(stored).error()));
      changed = changed || (stored && *stored);
      continue;
    }
    changed = true;
    Result<void> written = co_await store_->upsert_messages(messages);
    note(written);
    // The highest seq of each channel, in the order the channels first came.
    std::vector<std::pair<std::string, std::int64_t>> highest;
    // Seqs 5 and 7 for one channel and 9 for another give 7 and 9, so each channel's position is
    // raised once per run.
    for (const Message& message : messages) {
      auto channel = std::find_if(highest.begin(), highest.end(),
                                  [&](const auto& entry) { return entry.first == message.channel_id; });
      if (channel == highest.end()) {
        highest.emplace_back(message.channel_id, message.seq);
      } else {
        channel->second = std::max(channel->second, message.seq);
      }
    }
    for (const auto& [channel_id, seq] : highest) {
      // A failed write counts for every channel of the run, since the batch has a single result.
      Result<void> raised = written;
      if (written) {
        raised = co_await advance_last_seq(channel_id, seq);
        note(raised);
      }
      // Each seq is recorded, not just the highest: after 5 and 7, nothing claims that 6 was
      // stored.
      for (const Message& message : messages) {
        if (message.channel_id == channel_id) (void)record_seq(channel_id, message.seq, raised);
      }
    }
  }
  if (!first_failure) {
    // Whoever hears of the failure holds the positions; what did store shows meanwhile.
    Result<void> shown = co_await hydrate_changes();
    static_cast<void>(shown);  // the store's failure is the run's answer either way
    co_return unexpected(std::move(first_failure).error());
  }
  co_return changed;
}

// Returns the result it was given, so callers can wrap a step in it. On failure the channel enters
// held_positions_, where it stays until a catch-up in sync erases it.
Result<void> CoreEngine::record_seq(const std::string& channel_id, std::int64_t seq, Result<void> applied) {
  if (applied) {
    coverage_.stored(channel_id, seq);
  } else {
    held_positions_.insert(channel_id);
    coverage_.broken(channel_id);
  }
  return applied;
}

void CoreEngine::frame_unreadable(std::string_view channel_id) {
  // With no channel id the loss could concern any channel, so all positions are held.
  if (channel_id.empty()) {
    hold_positions();
    return;
  }
  held_positions_.emplace(channel_id);
  coverage_.broken(channel_id);
}

// Reads just enough of the frame to limit the hold. A "typing" frame changes nothing, and a
// "message" frame with a channel id holds that channel.
void CoreEngine::frame_lost(std::string_view text) {
  // The frames that change a channel's messages, each with the channel's next seq.
  constexpr std::array<std::string_view, 3> changes_messages = {"message", "message_edited", "message_deleted"};
  Result<JsonValue, JsonError> frame = parse_json_value(text);
  const JsonValue* type = frame ? frame->find("type") : nullptr;
  const std::string* name = type ? type->as_string() : nullptr;
  if (name && std::find(changes_messages.begin(), changes_messages.end(), *name) == changes_messages.end()) return;
  // Without a readable type the channel id is not looked at, and the empty id passed on holds
  // every position.
  const JsonValue* channel = name ? frame->find("channel_id") : nullptr;
  const std::string* channel_id = channel ? channel->as_string() : nullptr;
  frame_unreadable(channel_id ? *channel_id : std::string_view());
}

// No channel needs to have changed: hydrate_changes copies online_users_ into the snapshot each
// time it succeeds.
Task<Result<void>> CoreEngine::clear_presence() {
  online_users_.clear();
  co_return co_await hydrate_changes();
}

}  // namespace quelt::core
