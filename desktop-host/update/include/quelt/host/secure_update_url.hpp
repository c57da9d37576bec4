#pragma once

// Packages and their manifest come over https only; plain http is allowed to loopback hosts
// (localhost, 127.x.x.x, [::1]), where tests serve them.

#include <quelt/base/result.hpp>

#include <string>

namespace quelt::host {

// Fails with "Обновления загружаются только по https: <url>". A text that is no URL at all
// passes: no request can be made to it, and the HTTP client reports that.
core::Result<void, std::string> check_secure_update_url(const std::string& url);

}  // namespace quelt::host
