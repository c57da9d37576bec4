#include <quelt/host/engine_tasks.hpp>

#include <quelt/host/asio_sleep.hpp>
#include <quelt/host/engine_commands.hpp>

#include <string>
#include <utility>

namespace quelt::host {

void spawn_state_watcher(EngineHost& host, std::shared_ptr<core::CoreEngine> core) {
  spawn_connection_task(host, state_watcher(host.app, std::move(core), host.scheduler));
}

void spawn_periodic_task(std::shared_ptr<EngineHost> host, std::shared_ptr<core::CoreEngine> core) {
  EngineHost& record = *host;
  spawn_connection_task(record, periodic_task(std::move(host), std::move(core)));
}

core::Task<void> state_watcher(std::shared_ptr<AppHandle> app, std::shared_ptr<core::CoreEngine> core,
                               AsioScheduler& scheduler) {
  core::WatchReceiver<core::EngineSnapshot> receiver = core->state_watch().subscribe(scheduler);
  for (;;) {
    // Written straight from the watched value: nothing can replace it before the emission.
    std::string payload;
    core::serialize_engine_snapshot(payload, receiver.borrow_and_update());
    core::Result<void, std::string> emitted = app->emit("engine://state", std::move(payload));
    static_cast<void>(emitted);
    const bool changed = co_await receiver.changed();
    if (!changed) co_return;
  }
}

core::Task<void> periodic_task(std::shared_ptr<EngineHost> host, std::shared_ptr<core::CoreEngine> core) {
  for (;;) {
    co_await sleep_for(host->scheduler, host->timings.periodic);
    core::Result<void> flushed = co_await core->flush();
    static_cast<void>(flushed);
    co_await joined_sync(host, core);
  }
}

const core::EngineSnapshot& engine_state_snapshot(const core::CoreEngine& core) { return core.state_watch().borrow(); }

void emit_connected(EngineHost& host) {
  core::Result<void, std::string> connected = host.app->emit("engine://connected", "true");
  static_cast<void>(connected);
  if (std::exchange(host.was_disconnected, false)) {
    core::Result<void, std::string> reconnected = host.app->emit("engine://reconnected", "null");
    static_cast<void>(reconnected);
  }
}

void emit_disconnected(EngineHost& host) {
  host.socket_sender.reset();
  host.was_disconnected = true;
  core::Result<void, std::string> disconnected = host.app->emit("engine://connected", "false");
  static_cast<void>(disconnected);
}

}  // namespace quelt::host
