#pragma once

// handle_engine_command: carries out one EngineCommand on the engine thread and answers its
// reply, if it has one, exactly once. The only place that creates and drops the core engine,
// starts and stops the connection's tasks and changes the host's connection fields. While it
// waits, the local tasks run; they see the host as it was left before the wait.

#include <quelt/async/task.hpp>
#include <quelt/host/engine_command.hpp>
#include <quelt/host/engine_host.hpp>

#include <memory>

namespace quelt::host {

core::Task<void> handle_engine_command(std::shared_ptr<EngineHost> host, EngineCommand command);

// Aborts the connection's tasks (in list order) and releases the core engine, the session's
// frame sender and the tracked channels; clears was_disconnected. Keeps server_url,
// socket_url and watching. Emits nothing.
void reset_engine(EngineHost& host);

}  // namespace quelt::host
