#pragma once

// The head of an HTTP/1.x request as the loopback entry point reads it.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <webview_shell/result.hpp>
#include <webview_shell/scheme.hpp>

namespace webview_shell {

struct HttpRequestHead {
  std::string method;
  std::string target;
  std::vector<Header> headers;
};

// Frames a request head as its bytes arrive: complete at its blank line, refused at the
// first line feed without its carriage return, or when the limit is reached without one.
class HttpHeadReader {
 public:
  enum class State { reading, complete, bare_line_feed, too_large };

  explicit HttpHeadReader(std::size_t max_bytes) : max_bytes_(max_bytes) {}

  // How many more bytes the head may have; nothing is taken past it.
  std::size_t room() const { return max_bytes_ - bytes_.size(); }
  // Bytes past the blank line are not part of the head and are dropped.
  State feed(std::string_view bytes);
  State state() const { return state_; }
  // Up to and including the blank line, once complete.
  std::string_view head() const { return bytes_; }

 private:
  std::size_t max_bytes_;
  std::string bytes_;
  State state_ = State::reading;
};

// head: the bytes up to and including the blank line.
Result<HttpRequestHead> parse_http_request_head(std::string_view head);

// "HTTP/1.1 <status> <reason>\r\n" and the headers, then the blank line.
std::string http_response_head(const SchemeResponse& response, std::size_t content_length);

}  // namespace webview_shell
