#pragma once

// handle_engine_command: carries out one EngineCommand on the engine thread and answers its
// reply, if it has one, exactly once. The only place that creates and drops the core engine,
// starts and stops the connection's tasks and changes the host's connection fields. While it
// waits, the local tasks run; they see the host as it was left before the wait.
//
// It ends once the command's work on the store is done; what the command asks of the server
// (Sync, Flush, the send after EnqueueMessage, MarkRead, LoadOlder, the sync after
// TrackChannels) goes on as a task of the connection, which answers the reply when it ends, so
// the loop takes the next command meanwhile. That work waits in a lane: the sync's, the
// outbox's, or the channel's, so commands on the same data keep their order. An enqueue's
// message is stored and published before the loop moves on; Connect and Disconnect abort the
// work still under way (an aborted enqueue still answers its client message id: the message
// stays stored). A Sync joins the sync queued or under way in its lane, the one Connect starts
// among them, instead of starting a second.
//
// A Connect that found the user's store damaged and set it aside emits, before its answer,
// "engine://store_set_aside" with {"set_aside":"<where the damaged file now lies>",
// "carried_over":<the unsent messages the fresh store holds again>}. A Connect whose data folder
// cannot be written fails with "data folder cannot be written: <folder> (<system's reason>)".

#include <quelt/async/task.hpp>
#include <quelt/host/engine_command.hpp>
#include <quelt/host/engine_host.hpp>

#include <memory>
#include <optional>

namespace quelt::host {

core::Task<void> handle_engine_command(std::shared_ptr<EngineHost> host, EngineCommand command);

// Joins the sync queued or under way in the sync lane, or starts one there as one of the
// connection's tasks; its outcome answers the reply, if any.
void join_sync(std::shared_ptr<EngineHost> host, std::shared_ptr<core::CoreEngine> engine,
               std::optional<Reply<void>> reply);
// join_sync, ending once that sync has ended; its outcome is dropped.
core::Task<void> joined_sync(std::shared_ptr<EngineHost> host, std::shared_ptr<core::CoreEngine> engine);

// Drops the connection with its lanes, aborting its tasks in the order they were started, and
// releases the core engine, the session's frame sender and the tracked channels; clears was_disconnected. Keeps server_url,
// socket_url and watching. Emits nothing.
void reset_engine(EngineHost& host);

}  // namespace quelt::host
