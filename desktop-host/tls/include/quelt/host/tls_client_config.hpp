#pragma once

// The process-wide TLS client configuration of the realtime WebSocket: the WebSocket settings
// over the shared root store (the built-in public roots, the program's own root and the extra
// bundle). Built by the first caller (others wait) and kept until the process ends; a bundle
// that cannot be read ends the program. Start-up asks for it first thing.

#include <quelt/tls/tls_client_context.hpp>

namespace quelt::host {

const core::TlsClientContext& tls_client_config();

}  // namespace quelt::host
