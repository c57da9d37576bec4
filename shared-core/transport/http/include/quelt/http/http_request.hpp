#pragma once

// HttpRequest: one request as its caller builds it. Nothing is checked here; a URL that does
// not parse as an absolute http or https URL, a method or header name that is not a token, or
// a header value with a control character fails with a builder error when the request is sent.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelt::core {

struct HttpHeader {
  std::string name;
  std::string value;
  bool operator==(const HttpHeader&) const = default;
};

class HttpRequest {
 public:
  HttpRequest(std::string method, std::string url) : method_(std::move(method)), url_(std::move(url)) {}

  // Appends "key=value" to the URL's query, both form-encoded.
  HttpRequest& query(std::string_view key, std::string_view value);
  // Appended in order; a repeated name is sent again. Names go out in lower case.
  HttpRequest& header(std::string name, std::string value);
  // "Authorization: Bearer <token>", the token exactly as given.
  HttpRequest& bearer_auth(std::string_view token);
  HttpRequest& body(std::string bytes);
  // The body, with "Content-Type: application/json" unless a content type is set already.
  HttpRequest& json(std::string text);
  // From the start to the end of the reply's body, in place of the client's total limit.
  HttpRequest& total_timeout(std::chrono::milliseconds limit);
  // A reply body longer than this, by its Content-Length or as it arrives, ends as a body error.
  HttpRequest& body_limit(std::uint64_t bytes);
  // The headers are meant for the request's origin alone: a redirect to another scheme, host or
  // port is followed only by GET and HEAD, and then without any of them or a body; for other
  // methods such a redirect's reply is the answer.
  HttpRequest& origin_bound();

  const std::string& method() const noexcept { return method_; }
  const std::string& url() const noexcept { return url_; }
  const std::vector<std::pair<std::string, std::string>>& query_pairs() const noexcept { return query_; }
  const std::vector<HttpHeader>& headers() const noexcept { return headers_; }
  const std::optional<std::string>& body_bytes() const noexcept { return body_; }
  std::optional<std::chrono::milliseconds> total_limit() const noexcept { return total_; }
  std::optional<std::uint64_t> body_limit_bytes() const noexcept { return body_limit_; }
  bool is_origin_bound() const noexcept { return origin_bound_; }

 private:
  std::string method_;
  std::string url_;
  std::vector<std::pair<std::string, std::string>> query_;
  std::vector<HttpHeader> headers_;
  std::optional<std::string> body_;
  std::optional<std::chrono::milliseconds> total_;
  std::optional<std::uint64_t> body_limit_;
  bool origin_bound_ = false;
};

}  // namespace quelt::core
