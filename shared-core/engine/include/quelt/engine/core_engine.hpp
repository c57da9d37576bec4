#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <quelt/async/async_mutex.hpp>
#include <quelt/async/scheduler.hpp>
#include <quelt/async/task.hpp>
#include <quelt/async/watch.hpp>
#include <quelt/base/result.hpp>
#include <quelt/engine/change_recording_store.hpp>
#include <quelt/engine/core_error.hpp>
#include <quelt/engine/message_store.hpp>
#include <quelt/engine/realtime_coverage.hpp>
#include <quelt/engine/server_transport.hpp>
#include <quelt/engine/snapshot_layout.hpp>
#include <quelt/engine/sync_report.hpp>
#include <quelt/records/channel.hpp>
#include <quelt/records/channel_head.hpp>
#include <quelt/records/draft.hpp>
#include <quelt/records/engine_snapshot.hpp>
#include <quelt/records/message.hpp>
#include <quelt/records/realtime_event.hpp>

namespace quelt::core {

// The shared core's engine, one per connected user: the local copy of the user's
// conversations behind a MessageStore, kept level with the server behind a ServerTransport.
// Every step that changes the store ends by hydrating: it brings the EngineSnapshot level with
// the store, putting in the messages written through store() since the last publication (a
// channel is read again in full only after a write that failed or replaced its messages), and
// publishes it on state_watch(); a step that fails before that publishes nothing.
//
// It lives on one thread. Its steps are tasks that suspend only at store and server calls;
// steps of different tasks may interleave there, each reading the store afresh.
class CoreEngine {
 public:
  // Does no I/O. The scheduler is the engine thread's; it must outlive the engine.
  CoreEngine(std::unique_ptr<MessageStore> store, std::unique_ptr<ServerTransport> transport, Scheduler& scheduler,
             std::string user_id, std::string client_id);
  CoreEngine(const CoreEngine&) = delete;
  CoreEngine& operator=(const CoreEngine&) = delete;

  // Rebuilds the snapshot from every channel in the store and publishes it; on a failure the
  // previous snapshot stays. Also sees writes that bypassed store().
  Task<Result<void>> hydrate();
  // Publishes the snapshot hydrate() would, taking in only what was written through store()
  // since the last publication, and reading in full the channels not published yet. On a
  // failure the previous snapshot stays, and what it would have taken in is the next one's.
  Task<Result<void>> hydrate_changes();
  // Stores each channel in order (the first failure ends the step), then hydrates.
  Task<Result<void>> hydrate_channels(std::vector<Channel> channels);
  // The stored channel's workspace id (empty for a direct conversation), or a transport
  // error "unknown workspace for channel <id>".
  Task<Result<std::string>> workspace_for_channel(std::string channel_id);
  // The first stored message of the channel whose server id is message_id.
  Task<Result<std::optional<Message>>> find_message(std::string channel_id, std::string message_id);
  // Raises the channel's stored last_seq to seq; a lower or equal seq writes nothing, and so
  // does any seq while the channel's position is held (see apply_event).
  Task<Result<void>> advance_last_seq(std::string channel_id, std::int64_t seq);

  // Catches every channel up with the server's heads, then hydrates. A channel behind the head
  // fetches only the seqs that the store lacks and that no realtime frame is bringing; only
  // when those are more than 100 does the latest window replace its stored messages (keeping
  // the unsent ones and those newer than the head), in one write. Fails when the heads request
  // or the closing hydration fails, or, once every channel has had its turn, with the first
  // store failure of a channel's catch-up; a channel that cannot be caught up is skipped and
  // counted nowhere, and a failed write of it changed nothing.
  Task<Result<SyncReport>> sync();
  // Stores the draft as a new "sending" message and hydrates; gives its client message id.
  // It is sent by the next flush. Stored but not hydrated, it fails and shows as failed.
  Task<Result<std::string>> enqueue_message(std::string channel_id, Draft draft);
  // Sends every stored message that is not "sent" yet, each channel's in the order they were
  // written, then hydrates. A failed send marks the message "failed". After a failure that may
  // clear (no answer, 5xx, 408, 429) that channel's later messages wait for the next flush, so
  // the server never gets them out of order; after a refusal (any other 4xx) they go on, as
  // other channels do. Only store failures and the hydration's fail the flush; a failed message
  // whose failure could not be stored shows as failed all the same. One flush runs at
  // a time: a flush that starts meanwhile waits for it.
  Task<Result<void>> flush();
  // Raises the stored read position to seq, tells the server (whose failure is dropped) and
  // hydrates.
  Task<Result<void>> mark_read(std::string channel_id, std::int64_t seq);
  // Stores a page of the server's messages before before_seq; gives how many came. An empty
  // page publishes nothing.
  Task<Result<std::uint64_t>> load_older(std::string channel_id, std::int64_t before_seq, std::int64_t limit);

  // Applies one realtime frame: a new message is stored as sent (replacing the local copy
  // with its client message id), an edit or deletion changes the held message if there is one,
  // and these three raise the channel's stored seq; an attachment update rewrites the first
  // held attachment with that id (none held: nothing stored, nothing published); presence
  // changes the online users. Each of these then hydrates; typing, reaction, ack and error
  // change nothing. The first failing step ends it: what was stored before stays, and a
  // message, edit or deletion that failed holds the channel's position until a sync has
  // caught the channel up.
  Task<Result<void>> apply_event(RealtimeEvent event);
  // apply_event without its hydration: true when the frame changed what the next hydration
  // (hydrate_changes) publishes. A run of frames is thus published at once.
  Task<Result<bool>> store_event(RealtimeEvent event);
  // store_event of each frame in order, with the new messages among consecutive frames stored
  // in one write (upsert_messages), and each channel's seq raised once after it: for a store
  // whose every write costs what a channel holds. Such a write that fails counts as failed for
  // each of its frames. A run goes on past a failure, so that the frames after it are stored
  // and what failed holds its channel's position as apply_event's would. A run that failed
  // publishes what it stored (hydrate_changes, whose own failure is dropped) and then fails with
  // its first failure; else it gives true when a frame changed what the next hydration publishes.
  Task<Result<bool>> store_events(std::vector<RealtimeEvent> events);
  // Empties the online users (after every new realtime connection), then hydrates.
  Task<Result<void>> clear_presence();
  // Holds every channel's position until a sync has caught it up: what was sent while no
  // realtime connection stood must not be skipped by the frames of the next one. Called at
  // every new realtime connection. The frames it brings still count as stored for the sync.
  // Only a sync whose heads were asked for after the hold began releases it.
  void hold_positions() {
    coverage_.connection_ended();
    positions_held_ = true;
    ++holds_begun_;
  }
  // A realtime frame that changes a channel's messages could not be read: the channel's
  // position is held as when its change failed to store, so that the frames after it do not
  // carry the position past it. An empty channel id (the frame did not say whose it was) holds
  // every channel's.
  void frame_unreadable(std::string_view channel_id);
  // A realtime frame's text that did not read as a RealtimeEvent: frame_unreadable for the
  // channel it names when it is a message, edit or deletion, or when its type cannot be told
  // (text that is no JSON object, or a type that is no string); any other frame holds nothing.
  void frame_lost(std::string_view text);
  // The realtime connection ended: what its frames would have brought is missing again.
  void realtime_ended() { coverage_.connection_ended(); }

  // The latest published state; subscribe a receiver to wake at each publication.
  const Watch<EngineSnapshot>& state_watch() const noexcept { return state_watch_; }

  MessageStore& store() noexcept { return *store_; }
  ServerTransport& transport() noexcept { return *transport_; }
  const std::string& user_id() const noexcept { return user_id_; }
  const std::string& client_id() const noexcept { return client_id_; }

 private:
  enum class CatchUp { differenced, snapshotted, up_to_date };

  // One head's part of a sync; its error is the sync's to drop.
  Task<Result<CatchUp>> catch_up(const ChannelHead& head);
  Task<Result<void>> replace_with_window(const std::string& workspace_id, const ChannelHead& head);
  // Fetches the gaps, each as one page, and moves the position as far as the store then holds
  // the channel without a break, never past the head by what the pages held.
  Task<Result<void>> fill_gaps(const std::string& workspace_id, const ChannelHead& head, std::int64_t stored_seq,
                               const std::vector<RealtimeCoverage::Gap>& gaps);
  // Stores the position a catch-up reached; releases the channel's hold once nothing is
  // missing up to the head.
  Task<Result<void>> settle_position(const ChannelHead& head, std::int64_t position, bool complete);
  // Counts the frame's seq as stored when its change was applied, else holds the channel's
  // position; `applied` as it was.
  Result<void> record_seq(const std::string& channel_id, std::int64_t seq, Result<void> applied);
  // One pending message's send, and what is stored from its answer: whether the channel's later
  // messages may go on (the server has it, or refused it for good).
  Task<Result<bool>> send_pending(const std::string& workspace_id, Message pending);
  // The store holds the message unsent but could not say so (a full disk failed the write of
  // its outcome or the hydration after it): the published state shows it as failed, so the page
  // offers to send it again rather than hiding it or showing it as sending. The next hydration
  // of its channel shows the store's row again. Publishes nothing when the channel is not shown
  // yet.
  Task<void> publish_failed(Message message);

  Task<Result<void>> hydrate_from_store(bool every_channel);

  std::unique_ptr<ChangeRecordingStore> store_;
  std::unique_ptr<ServerTransport> transport_;
  std::string user_id_;
  std::string client_id_;
  std::uint64_t message_counter_ = 0;
  AsyncMutex flush_lock_;
  AsyncMutex hydrate_lock_;
  std::set<std::string> online_users_;
  std::map<std::string, std::int64_t> mentions_;  // of the last sync; only counts above 0
  // Channels where a realtime change could not be stored: their position waits for a sync to
  // catch them up, so that later frames do not carry it past the lost change.
  std::set<std::string> held_positions_;
  bool positions_held_ = false;  // every channel's, until the next sync holds them one by one
  std::uint64_t holds_begun_ = 0;  // how many times hold_positions() was called
  RealtimeCoverage coverage_;
  Watch<EngineSnapshot> state_watch_{EngineSnapshot{}};
  SnapshotLayout layout_;  // of the published snapshot
};

}  // namespace quelt::core
