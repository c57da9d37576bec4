#pragma once

// HttpResponse: a reply whose head has arrived. Its body is read whole or piece by piece; a
// response dropped before its body ended stops the transfer.

#include <quelt/async/scheduler.hpp>
#include <quelt/async/task.hpp>
#include <quelt/base/result.hpp>
#include <quelt/http/http_error.hpp>
#include <quelt/http/http_request.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quelt::core {

namespace detail {
class CurlLoop;
class Exchange;
struct ResponseHead;
}  // namespace detail

class HttpResponse {
 public:
  HttpResponse(HttpResponse&&) noexcept = default;
  HttpResponse& operator=(HttpResponse&&) noexcept;
  HttpResponse(const HttpResponse&) = delete;
  HttpResponse& operator=(const HttpResponse&) = delete;
  ~HttpResponse();

  std::uint16_t status() const noexcept { return status_; }
  // In arrival order, names in lower case; a repeated name gives one entry per value.
  const std::vector<HttpHeader>& headers() const noexcept { return headers_; }
  // The URL that gave this reply, after any redirects.
  const std::string& url() const noexcept { return url_; }

  // A status of 400 to 599 as an error for this response's URL.
  Result<void, HttpError> error_for_status() const;

  // The rest of the body, whole. The response must outlive the task.
  Task<Result<std::string, HttpError>> bytes();
  // The next piece of the body as it arrives; none at its end.
  Task<Result<std::optional<std::string>, HttpError>> chunk();

 private:
  friend class HttpClient;
  HttpResponse(std::shared_ptr<detail::CurlLoop> loop, std::shared_ptr<detail::Exchange> exchange,
               detail::ResponseHead head, Scheduler& scheduler);
  void stop() noexcept;

  std::shared_ptr<detail::CurlLoop> loop_;
  std::shared_ptr<detail::Exchange> exchange_;
  std::uint16_t status_;
  std::vector<HttpHeader> headers_;
  std::string url_;
  Scheduler* scheduler_;
};

}  // namespace quelt::core
