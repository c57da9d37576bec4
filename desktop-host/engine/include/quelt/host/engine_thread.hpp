#pragma once

// The engine thread "quelt-engine": one io_context with the core's local tasks on it, and the
// command loop that takes the shell's EngineCommands one at a time in arrival order. A
// command's server work does not hold the loop: it goes on as a task beside it
// (quelt/host/engine_commands.hpp).

#include <quelt/async/task.hpp>
#include <quelt/host/app_handle.hpp>
#include <quelt/host/asio_scheduler.hpp>
#include <quelt/host/channel.hpp>
#include <quelt/host/engine_command.hpp>
#include <quelt/host/engine_handle.hpp>
#include <quelt/host/engine_host.hpp>

#include <memory>

namespace quelt::host {

// Creates the command queue, starts the detached engine thread and returns the handle at
// once. A thread that cannot be created ends the program with "spawn engine thread".
EngineHandle start_engine_thread(std::shared_ptr<AppHandle> app, EngineTimings timings = {});

// The engine thread's body: runs engine_loop to its end, then drops the tasks still pending
// and the loop. A runtime that cannot be built ends this thread alone ("engine runtime" on
// the standard error stream); the receiver goes with it, so every later post fails.
void engine_thread_main(std::shared_ptr<AppHandle> app, Receiver<EngineCommand> commands, EngineTimings timings);

// Serves commands until every EngineHandle is gone and the queue is empty, then ends the
// connection's tasks.
core::Task<void> engine_loop(std::shared_ptr<AppHandle> app, Receiver<EngineCommand> commands,
                             AsioScheduler& scheduler, EngineTimings timings);

}  // namespace quelt::host
