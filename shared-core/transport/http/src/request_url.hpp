#pragma once

// URLs as the client reads them, through libcurl's URL parser: absolute, http or https, with a
// host; characters that a URL may not hold are percent-encoded.

#include <quelt/base/result.hpp>
#include <quelt/http/http_error.hpp>
#include <quelt/http/http_request.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace quelt::core {

// The request's URL with its query pairs appended, as text. A URL that does not parse is a
// builder error without URL; one of another scheme a builder error for that URL.
Result<std::string, HttpError> request_url(const HttpRequest& request);

// `location` read relative to `base`; none when it does not parse.
std::optional<std::string> resolve_location(const std::string& base, std::string_view location);

bool is_http_url(const std::string& url);

// Same scheme, host and port (the scheme's default port when none is given).
bool same_origin(const std::string& a, const std::string& b);

}  // namespace quelt::core
