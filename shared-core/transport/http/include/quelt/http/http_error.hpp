#pragma once

// HttpError: how a request of the HTTP client failed, described in one line by text():
// a kind phrase, for a status failure the code and reason in parentheses, and for a failure
// that concerns a URL " for url (<url>)".

#include <cstdint>
#include <string>
#include <string_view>

namespace quelt::core {

class HttpError {
 public:
  enum Kind {
    Builder,   // the request could not be made; nothing was sent
    Request,   // connecting, the TLS handshake or the exchange failed before the reply's head
    Redirect,  // a redirect could not be followed
    Status,    // the reply's status is 400-599 (only when the caller tests it)
    Body,      // reading the body failed before its end
    Decode,    // the body is not what the caller expected
  };

  explicit HttpError(Kind kind, std::string url = {}, std::uint16_t status = 0)
      : kind_(kind), url_(std::move(url)), status_(status) {}

  Kind kind() const noexcept { return kind_; }
  const std::string& url() const noexcept { return url_; }
  std::uint16_t status() const noexcept { return status_; }
  std::string text() const;

  bool operator==(const HttpError&) const = default;

 private:
  Kind kind_;
  std::string url_;
  std::uint16_t status_;
};

// The registered reason phrase of a status code, e.g. "Not Found"; "<unknown status code>" else.
std::string_view status_reason(std::uint16_t status);

}  // namespace quelt::core
