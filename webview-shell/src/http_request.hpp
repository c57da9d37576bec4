#pragma once

// The head of an HTTP/1.x request as the loopback entry point reads it.

#include <string>
#include <string_view>
#include <vector>

#include "webview_shell/result.hpp"
#include "webview_shell/scheme.hpp"

namespace webview_shell {

struct HttpRequestHead {
  std::string method;
  std::string target;
  std::vector<Header> headers;
};

// head: the bytes up to and including the blank line.
Result<HttpRequestHead> parse_http_request_head(std::string_view head);

// "HTTP/1.1 <status> <reason>\r\n" and the headers, then the blank line.
std::string http_response_head(const SchemeResponse& response, std::size_t content_length);

}  // namespace webview_shell
