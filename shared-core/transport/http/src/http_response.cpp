/*
 * Gives the consumer the reply's body, whole or piece by piece, and stops the transfer when the
 * response goes away. Both ways of reading go through next_piece(), which takes what the exchange
 * holds, lets a paused transfer go on, and waits on the scheduler while there is nothing.
 */
#include <quelt/http/http_response.hpp>

#include "curl_loop.hpp"
#include "exchange_wait.hpp"

namespace quelt::core {
namespace {

Task<Result<std::optional<std::string>, HttpError>> next_piece(std::shared_ptr<detail::CurlLoop> loop,
                                                               std::shared_ptr<detail::Exchange> exchange,
                                                               Scheduler& scheduler) {
  for (;;) {
    bool resume = false;
    auto piece = exchange->take_body(resume);
    // Done before the piece is returned, so the transfer can refill the buffer while the consumer
    // works on it.
    if (resume) loop->resume(exchange);
    if (piece) co_return std::move(*piece);
    co_await detail::exchange_changed(*exchange, detail::Exchange::Want::Body, scheduler);
  }
}

Task<Result<std::string, HttpError>> whole_body(std::shared_ptr<detail::CurlLoop> loop,
                                                std::shared_ptr<detail::Exchange> exchange, Scheduler& scheduler) {
  // Lifts the limit first; otherwise the transfer could pause again and again while this loop
  // empties the buffer.
  if (exchange->read_whole()) loop->resume(exchange);
  std::string body;
  for (;;) {
    auto piece = co_await next_piece(loop, exchange, scheduler);
    // A failure part-way drops the bytes gathered so far.
    if (!piece) co_return unexpected(std::move(piece).error());
    if (!*piece) co_return body;
    if (body.empty()) {
      body = std::move(**piece);
    } else {
      body.append(**piece);
    }
  }
}

}  // namespace

HttpResponse::HttpResponse(std::shared_ptr<detail::CurlLoop> loop, std::shared_ptr<detail::Exchange> exchange,
                           detail::ResponseHead head, Scheduler& scheduler)
    : loop_(std::move(loop)),
      exchange_(std::move(exchange)),
      status_(head.status),
      headers_(std::move(head.headers)),
      url_(std::move(head.url)),
      scheduler_(&scheduler) {}

HttpResponse& HttpResponse::operator=(HttpResponse&& other) noexcept {
  if (this != &other) {
    // The old transfer must be cancelled before its exchange is overwritten. The source ends up
    // with a null exchange_, so its own stop() does nothing.
    stop();
    loop_ = std::move(other.loop_);
    exchange_ = std::move(other.exchange_);
    status_ = other.status_;
    headers_ = std::move(other.headers_);
    url_ = std::move(other.url_);
    scheduler_ = other.scheduler_;
  }
  return *this;
}

HttpResponse::~HttpResponse() { stop(); }

void HttpResponse::stop() noexcept {
  if (exchange_ && exchange_->cancel()) loop_->cancel(exchange_);
}

Result<void, HttpError> HttpResponse::error_for_status() const {
  // 404 becomes an error; 304, or a redirect reply left as the answer, does not.
  if (status_ >= 400 && status_ <= 599) return unexpected(HttpError(HttpError::Status, url_, status_));
  return {};
}

// Yields what chunk() has not taken already. The response must outlive the task, as its destructor
// cancels the exchange being read.
Task<Result<std::string, HttpError>> HttpResponse::bytes() { return whole_body(loop_, exchange_, *scheduler_); }

Task<Result<std::optional<std::string>, HttpError>> HttpResponse::chunk() {
  return next_piece(loop_, exchange_, *scheduler_);
}

}  // namespace quelt::core
