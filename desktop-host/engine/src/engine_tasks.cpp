#include <quelt/host/engine_tasks.hpp>

#include <quelt/host/asio_sleep.hpp>
#include <quelt/async/operation.hpp>
#include <quelt/host/engine_commands.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace quelt::host {

namespace {

// The page's word that it took an emitted event, from the shell's thread to the engine thread.
// The word may come after the awaiting task was aborted, when the scheduler may be gone: it is
// posted only while the task still waits. Not a host one_shot: its continuation runs on the
// settling thread, which would need this same guard against a scheduler that has gone.
struct PageWord {
  explicit PageWord(AsioScheduler& engine_scheduler, core::Completion<bool> taken)
      : scheduler(&engine_scheduler), completion(std::move(taken)) {}

  // Any thread; once counts.
  void take() {
    std::lock_guard lock(mutex);
    if (!scheduler) return;
    std::exchange(scheduler, nullptr)->post([taken = std::move(completion)]() mutable { taken.complete(true); });
  }
  // On the engine thread, when the task stops waiting.
  void forget() {
    std::lock_guard lock(mutex);
    scheduler = nullptr;
  }

  std::mutex mutex;
  AsioScheduler* scheduler;  // none once the word went or nobody waits for it
  core::Completion<bool> completion;
};

// Awaited in the emitting task's frame: resumes it on the engine thread once the callback was
// called; destroyed unresumed (the task aborted), it lets go of the word.
class PageTaking {
 public:
  explicit PageTaking(AsioScheduler& scheduler)
      : taken_(scheduler), word_(std::make_shared<PageWord>(scheduler, taken_.completion())) {}
  PageTaking(const PageTaking&) = delete;
  PageTaking& operator=(const PageTaking&) = delete;
  ~PageTaking() { word_->forget(); }

  std::function<void()> callback() const {
    return [word = word_] { word->take(); };
  }
  auto operator co_await() const { return taken_.operator co_await(); }

 private:
  core::Operation<bool> taken_;
  std::shared_ptr<PageWord> word_;
};

}  // namespace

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
    {
      // One state at a time: until the page has taken this one, later publications only
      // replace each other in the watch, and the next state written is the newest.
      PageTaking taking(scheduler);
      if (app->emit("engine://state", std::move(payload), taking.callback())) co_await taking;
    }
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
