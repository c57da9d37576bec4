#pragma once

// The HTTP side of the program's start-up.
//
// A bad trust-root bundle or an HTTP client that cannot be built stops the program before any
// window. The client built to find that out is the one the shell's server requests, media and
// downloads share, so the page's first requests at a start find it ready instead of building
// it (its trust roots, its thread) while the page waits for them.

namespace quelt::host {

// Builds the process-wide TLS configuration and the shared HTTP client on the calling thread;
// stops the program with the failure's text when either cannot be built. Called once, before
// the application is built.
void prepare_http_at_start();

}  // namespace quelt::host
