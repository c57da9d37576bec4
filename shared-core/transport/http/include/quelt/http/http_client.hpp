#pragma once

// The HTTP client of the core and the shell: libcurl over OpenSSL on a transfer thread of its
// own, with one connection pool per client. It trusts exactly a RootStore, follows up to ten
// redirects, sends only the headers it is given (plus Host and Content-Length), and ends a
// request that cannot connect within 15 s, sees no bytes move for 60 s, or has no complete
// reply head (interim 1xx heads do not count) 60 s after it was sent. A redirect's body is not
// read.
//
// Completions resume the awaiting task through its Scheduler, whose post() must be callable
// from any thread.

#include <quelt/async/scheduler.hpp>
#include <quelt/async/task.hpp>
#include <quelt/base/result.hpp>
#include <quelt/http/http_error.hpp>
#include <quelt/http/http_request.hpp>
#include <quelt/http/http_response.hpp>
#include <quelt/tls/root_store.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace quelt::core {

struct HttpTimeouts {
  std::chrono::milliseconds connect{15000};        // TCP and TLS
  std::chrono::milliseconds stall{60000};          // no bytes moving
  std::chrono::milliseconds head{60000};           // from the request sent to the end of the reply's head
  std::optional<std::chrono::milliseconds> total;  // from the start to the end of the body
};

// A shared handle: copies use the same connection pool and transfer thread, which live as long
// as any copy or any response from it.
class HttpClient {
 public:
  // The response once its head has come (any status), or the failure. Nothing happens before
  // the task is first awaited; destroying the task stops the request.
  Task<Result<HttpResponse, HttpError>> send(HttpRequest request, Scheduler& scheduler) const;

 private:
  friend class HttpClientBuilder;
  explicit HttpClient(std::shared_ptr<detail::CurlLoop> loop) : loop_(std::move(loop)) {}
  // A coroutine of its own that keeps the loop by value, so the task outlives this handle.
  static Task<Result<HttpResponse, HttpError>> exchange_head(std::shared_ptr<detail::CurlLoop> loop,
                                                             HttpRequest request, Scheduler& scheduler);
  std::shared_ptr<detail::CurlLoop> loop_;
};

class HttpClientBuilder {
 public:
  explicit HttpClientBuilder(RootStore roots) : roots_(std::move(roots)) {}

  HttpClientBuilder& connect_timeout(std::chrono::milliseconds limit);
  HttpClientBuilder& stall_timeout(std::chrono::milliseconds limit);
  HttpClientBuilder& head_timeout(std::chrono::milliseconds limit);
  HttpClientBuilder& total_timeout(std::chrono::milliseconds limit);

  // The error describes why libcurl or the transfer thread could not be set up.
  Result<HttpClient, std::string> build() const;

 private:
  RootStore roots_;
  HttpTimeouts timeouts_;
};

// A builder over the process-wide root store (the built-in public roots and the extra bundles).
HttpClientBuilder client_builder();

// client_builder().build(); a failure ends the program with "build HTTP client: <why>".
HttpClient http_client();

}  // namespace quelt::core
