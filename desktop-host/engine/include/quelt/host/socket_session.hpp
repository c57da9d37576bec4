#pragma once

// The realtime session: one WebSocket connection to the server for as long as the engine is
// connected, reopened whenever it is lost. Each attempt takes the host's socket_url as it is
// then (a new token counts from the next attempt). Once open: "engine://connected" true (and
// "engine://reconnected" after a loss), the online users cleared, a new frame channel in
// socket_sender, one subscribe frame per tracked channel, then one activity frame; then
// incoming messages and queued frames, strictly one at a time, each to its end, the state
// rebuilt once for each run of messages that came in together. When the connection ends or an
// attempt fails: "engine://connected" false, the reconnect wait, again.
// No pings, no timers but that wait; errors are dropped. Engine thread only; it ends only when
// aborted, which drops the connection without a Close frame and emits nothing.

#include <quelt/async/task.hpp>
#include <quelt/engine/core_engine.hpp>
#include <quelt/host/engine_host.hpp>

#include <memory>

namespace quelt::host {

core::Task<void> socket_session(std::shared_ptr<EngineHost> host, std::shared_ptr<core::CoreEngine> core);

// Starts the session on the engine thread's next wait, as one of the connection's.
void spawn_socket_session(std::shared_ptr<EngineHost> host, std::shared_ptr<core::CoreEngine> core);

}  // namespace quelt::host
