#pragma once

// EngineHost: the engine thread's one host record, shared by the command handler, the local
// tasks and the realtime session. It never leaves the engine thread and needs no lock: its
// fields are read and written only between waits, never held across one.

#include <quelt/async/async_mutex.hpp>
#include <quelt/async/local_task.hpp>
#include <quelt/engine/core_engine.hpp>
#include <quelt/host/app_handle.hpp>
#include <quelt/host/asio_scheduler.hpp>
#include <quelt/host/channel.hpp>
#include <quelt/host/one_shot.hpp>
#include <quelt/rest/http_transport.hpp>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelt::host {

// The engine's two timers; tests shorten them.
struct EngineTimings {
  std::chrono::milliseconds periodic{5000};   // from the end of one flush-and-sync to the next
  std::chrono::milliseconds reconnect{1500};  // between WebSocket connection attempts
};

// What one connection runs beside the command loop: its tasks (the state watcher, the socket
// session, the periodic task, and the server work of the commands still under way; a task that
// ends leaves the set) and the lanes that server work waits in. A reset drops it whole, which
// aborts its tasks in the order they were started.
struct ConnectionTasks {
  explicit ConnectionTasks(AsioScheduler& scheduler) : tasks(scheduler) {}

  // One lane per kind of data the commands' server work touches (the sync, the outbox, each
  // channel's read position and older pages): work in one lane runs in arrival order. A lane
  // goes when the last work in it ends.
  std::map<std::string, std::shared_ptr<core::AsyncMutex>, std::less<>> lanes;
  // Last, so that the tasks go before the lanes they wait in.
  core::LocalTaskSet tasks;
};

struct EngineHost {
  EngineHost(std::shared_ptr<AppHandle> app_handle, AsioScheduler& engine_scheduler, EngineTimings engine_timings)
      : app(std::move(app_handle)), scheduler(engine_scheduler), timings(engine_timings) {}

  std::shared_ptr<AppHandle> app;
  // Present between a successful Connect and the next reset.
  std::shared_ptr<core::CoreEngine> core;
  // The outgoing frames of the WebSocket session that is connected now.
  std::optional<Sender<std::string>> socket_sender;
  // What every new WebSocket connection subscribes.
  std::vector<std::string> tracked_channels;
  // Of the last successful Connect.
  std::string server_url;
  // Read by the session at every connection attempt.
  std::string socket_url;
  // Present, with `core`, between a successful Connect and the next reset. Its tasks hold the
  // host: whoever ends the host first resets it.
  std::optional<ConnectionTasks> connection;
  // The replies waiting for the sync that is queued or under way in the sync lane: a Sync
  // command joins it rather than starting another.
  struct SharedSync {
    std::vector<OneShotSender<core::Result<void, std::string>>> replies;
  };
  std::shared_ptr<SharedSync> sync_in_flight;
  // As the front end last reported it; every new connection tells the server.
  bool watching = true;
  // Whether the session lost a connection since the last one stood.
  bool was_disconnected = false;

  // The engine thread's runtime: where tasks resume.
  AsioScheduler& scheduler;
  EngineTimings timings;
  // The transport inside `core`, whose token SetToken replaces; set and cleared with `core`.
  core::HttpTransport* transport = nullptr;
};

// A fresh id for a new core engine's outgoing messages: "desktop-<pid>-<ns since the epoch>",
// "-0" when the clock reads before the epoch.
std::string make_client_id();
std::string make_client_id(std::chrono::system_clock::time_point now);

// The realtime WebSocket URL: the server URL without trailing '/', "http://" turned into
// "ws://" and "https://" into "wss://" (exact, case-sensitive), then "/ws?token=" and the
// token percent-encoded byte by byte (all but A-Z a-z 0-9 - . _ ~).
std::string build_socket_url(std::string_view server_url, std::string_view token);

// A new reference to the connected core engine, or none.
std::shared_ptr<core::CoreEngine> current_core(const EngineHost& host);

// Starts the task on the engine thread's next wait, as one of the connection's; there must be
// a connection.
void spawn_connection_task(EngineHost& host, core::Task<void> task);

}  // namespace quelt::host
