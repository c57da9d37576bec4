#pragma once

// The program: builds the WebSocket's TLS configuration and checks the HTTP client (a bad
// trust-root bundle stops it before any window), composes the shell (plugins, setup hook,
// command table), builds the generated context on a thread with an 8 MiB stack, then builds
// the application and runs its event loop. Every fatal stop writes its text on the standard
// error stream and exits with 101; nothing touches the display before the application is built.

#include <string>
#include <vector>

namespace quelt::host {

// On the main thread; gives the exit code once the event loop has ended. argv is what a
// restart runs again.
int run(std::vector<std::string> argv);

}  // namespace quelt::host
