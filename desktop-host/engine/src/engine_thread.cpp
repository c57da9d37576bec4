#include <quelt/host/engine_thread.hpp>

#include <quelt/async/local_task.hpp>
#include <quelt/host/engine_commands.hpp>
#include <quelt/process/fatal_stop.hpp>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <openssl/crypto.h>
#include <pthread.h>

#include <cstdio>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace quelt::host {

EngineHandle start_engine_thread(std::shared_ptr<AppHandle> app, EngineTimings timings) {
  auto [sender, receiver] = unbounded_channel<EngineCommand>();
  try {
    std::thread(engine_thread_main, std::move(app), std::move(receiver), timings).detach();
  } catch (const std::system_error&) {
    core::fatal_stop("spawn engine thread");
  }
  return EngineHandle(std::move(sender));
}

void engine_thread_main(std::shared_ptr<AppHandle> app, Receiver<EngineCommand> commands, EngineTimings timings) {
  pthread_setname_np(pthread_self(), "quelt-engine");
  // Let go of last, below: whoever waits for the application's last user then finds this
  // thread done with everything but its exit.
  const std::shared_ptr<AppHandle> held = app;
  std::optional<boost::asio::io_context> context;
  try {
    context.emplace(1);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "engine runtime: %s\n", error.what());
    return;
  }
  AsioScheduler scheduler(*context);
  {
    core::LocalTaskSet local_tasks(scheduler);
    // The loop waits on the command queue, which Asio does not see as work.
    auto busy = boost::asio::make_work_guard(*context);
    core::LocalTask<void> loop =
        local_tasks.spawn(engine_loop(std::move(app), std::move(commands), scheduler, timings));
    while (!loop.done()) context->run_one();
  }
  // Jobs still queued (late completions, wake-ups) are destroyed with the context unrun.
  context.reset();
  // OpenSSL's state of this thread (the HTTP and socket clients') goes now, not at thread exit.
  OPENSSL_thread_stop();
}

core::Task<void> engine_loop(std::shared_ptr<AppHandle> app, Receiver<EngineCommand> commands,
                             AsioScheduler& scheduler, EngineTimings timings) {
  auto host = std::make_shared<EngineHost>(std::move(app), scheduler, timings);
  for (;;) {
    std::optional<EngineCommand> command = co_await commands.next(scheduler);
    if (!command) break;
    co_await handle_engine_command(host, std::move(*command));
  }
  // The connection's tasks hold the host: they end with the loop.
  reset_engine(*host);
}

}  // namespace quelt::host
