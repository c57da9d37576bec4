#pragma once

// The one HTTP client that the shell's own services share (the REST proxy, saving attachments,
// the media scheme), with its connection pool; built on first use and kept until the process ends.

#include <quelt/http/http_client.hpp>

namespace quelt::host {

const core::HttpClient& shared_http_client();

}  // namespace quelt::host
