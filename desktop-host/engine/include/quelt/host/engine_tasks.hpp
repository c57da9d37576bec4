#pragma once

// The engine's local tasks while a user is connected, beside the command loop: the state
// watcher (the published snapshots become "engine://state" events as fast as the page takes
// them) and the periodic flush and sync. Both run on the engine thread and end only when
// aborted; every error inside them is dropped. (The initial sync after Connect is a command's
// sync, in the sync lane, as the periodic one is.)

#include <quelt/async/task.hpp>
#include <quelt/engine/core_engine.hpp>
#include <quelt/host/app_handle.hpp>
#include <quelt/host/asio_scheduler.hpp>
#include <quelt/host/engine_host.hpp>
#include <quelt/records/engine_snapshot.hpp>

#include <chrono>
#include <memory>

namespace quelt::host {

// Start the task on the engine thread's next wait, as one of the connection's.
void spawn_state_watcher(EngineHost& host, std::shared_ptr<core::CoreEngine> core);
void spawn_periodic_task(std::shared_ptr<EngineHost> host, std::shared_ptr<core::CoreEngine> core);

// Emits the current snapshot at once, then the latest one after each publication it gets to
// see (several publications before it runs count as one), each only once the page has taken the
// one before (or the emission failed): publications meanwhile are skipped, never queued. Ends
// when the watch is gone; aborting it while a state waits to be taken is safe.
core::Task<void> state_watcher(std::shared_ptr<AppHandle> app, std::shared_ptr<core::CoreEngine> core,
                               AsioScheduler& scheduler);
// Forever: wait the host's periodic interval, flush, sync. The interval runs from the end of one
// cycle. The sync is the sync lane's: it joins one queued or under way rather than overlapping it.
core::Task<void> periodic_task(std::shared_ptr<EngineHost> host, std::shared_ptr<core::CoreEngine> core);

// The last published snapshot, valid until the engine next publishes (on the engine thread only,
// so not before the caller's next suspension). Never waits, cannot fail.
const core::EngineSnapshot& engine_state_snapshot(const core::CoreEngine& core);

// The socket session's reports: "engine://connected" true, then "engine://reconnected" when
// a connection had been lost since; and "engine://connected" false, which also releases the
// session's frame sender. Emission failures are dropped.
void emit_connected(EngineHost& host);
void emit_disconnected(EngineHost& host);

}  // namespace quelt::host
