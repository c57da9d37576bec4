/*
 * Sends a request and completes once the reply's head, or a failure before it, is there; the body
 * is left to the HttpResponse. exchange_head() checks the request, submits it to the transfer
 * thread, then alternates between looking for the head and waiting on the scheduler. Until the
 * head is handed over, a guard sees to cancelling; afterwards the response does. Each build()
 * starts a transfer thread of its own.
 */
#include <quelt/http/http_client.hpp>
#include <quelt/process/fatal_stop.hpp>

#include "curl_loop.hpp"
#include "exchange_wait.hpp"

namespace quelt::core {
namespace {

// Stops the request when the task goes away before the response was handed over.
class PendingExchange {
 public:
  PendingExchange(std::shared_ptr<detail::CurlLoop> loop, std::shared_ptr<detail::Exchange> exchange)
      : loop_(std::move(loop)), exchange_(std::move(exchange)) {}
  PendingExchange(const PendingExchange&) = delete;
  PendingExchange& operator=(const PendingExchange&) = delete;
  ~PendingExchange() {
    // cancel() is false once the transfer has finished or failed, and the loop is then not
    // bothered.
    if (exchange_ && exchange_->cancel()) loop_->cancel(exchange_);
  }
  void release() { exchange_.reset(); }

 private:
  std::shared_ptr<detail::CurlLoop> loop_;
  std::shared_ptr<detail::Exchange> exchange_;
};

}  // namespace

Task<Result<HttpResponse, HttpError>> HttpClient::send(HttpRequest request, Scheduler& scheduler) const {
  // The task gets its own share of loop_ and no reference to the client, which may go away while
  // the request runs.
  return exchange_head(loop_, std::move(request), scheduler);
}

Task<Result<HttpResponse, HttpError>> HttpClient::exchange_head(std::shared_ptr<detail::CurlLoop> loop,
                                                                HttpRequest request, Scheduler& scheduler) {
  auto hop = first_hop(request);
  if (!hop) co_return unexpected(std::move(hop).error());
  auto exchange = std::make_shared<detail::Exchange>();
  PendingExchange pending(loop, exchange);
  loop->submit(exchange, std::move(*hop), {request.total_limit(), request.body_limit_bytes()});
  // notify() fires without checking what was waited for, so a wake-up may come with no head yet.
  for (;;) {
    if (auto head = exchange->take_head()) {
      if (!*head) co_return unexpected(std::move(*head).error());
      // Without this, the guard's destructor would cancel the exchange the response is about to
      // read from.
      pending.release();
      co_return HttpResponse(std::move(loop), std::move(exchange), std::move(**head), scheduler);
    }
    co_await detail::exchange_changed(*exchange, detail::Exchange::Want::Head, scheduler);
  }
}

HttpClientBuilder& HttpClientBuilder::connect_timeout(std::chrono::milliseconds limit) {
  timeouts_.connect = limit;
  return *this;
}

HttpClientBuilder& HttpClientBuilder::stall_timeout(std::chrono::milliseconds limit) {
  timeouts_.stall = limit;
  return *this;
}

HttpClientBuilder& HttpClientBuilder::head_timeout(std::chrono::milliseconds limit) {
  timeouts_.head = limit;
  return *this;
}

HttpClientBuilder& HttpClientBuilder::total_timeout(std::chrono::milliseconds limit) {
  timeouts_.total = limit;
  return *this;
}

Result<HttpClient, std::string> HttpClientBuilder::build() const {
  auto loop = detail::CurlLoop::start(roots_, timeouts_);
  if (!loop) return unexpected(std::move(loop).error());
  return HttpClient(std::move(*loop));
}

HttpClientBuilder client_builder() { return HttpClientBuilder(shared_root_store()); }

HttpClient http_client() {
  auto client = client_builder().build();
  // fatal_stop() must not return, since the next line dereferences the client.
  if (!client) fatal_stop("build HTTP client: " + client.error());
  return std::move(*client);
}

}  // namespace quelt::core
