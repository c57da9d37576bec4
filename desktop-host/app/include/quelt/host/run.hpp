#pragma once

// The program: builds the WebSocket's TLS configuration and checks the HTTP client (a bad
// trust-root bundle stops it before any window), builds the generated context on a thread with
// an 8 MiB stack, composes the shell from it (plugins, the program's updater among them, setup
// hook, command table), then builds the application and runs its event loop. Every fatal stop writes its text on the standard
// error stream and exits with 101; nothing touches the display before the application is built.

#include <string>
#include <vector>

namespace quelt::host {

// On the main thread; once the event loop has ended and the engine has closed the store (or
// the exit limit has passed), ends the process with the loop's exit code, the application
// still standing: the engine and service threads may still be using the HTTP client, OpenSSL
// and the application, and nothing is torn down under them. argv is what a restart runs again.
[[noreturn]] void run(std::vector<std::string> argv);

}  // namespace quelt::host
