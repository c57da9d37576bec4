#pragma once

// CurlLoop: one client's transfer thread ("quelt-http"). It owns a libcurl multi handle, whose
// connection pool every request of the client shares, and runs every transfer on that thread:
// redirects, time-outs, pausing for a slow consumer and cancellation.

#include <quelt/base/result.hpp>
#include <quelt/http/http_client.hpp>
#include <quelt/tls/root_store.hpp>

#include "exchange.hpp"
#include "hop.hpp"
#include "socket_bytes.hpp"

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quelt::core::detail {

struct Transfer;

class CurlLoop {
 public:
  static Result<std::shared_ptr<CurlLoop>, std::string> start(RootStore roots, HttpTimeouts timeouts);
  ~CurlLoop();
  CurlLoop(const CurlLoop&) = delete;
  CurlLoop& operator=(const CurlLoop&) = delete;

  // What one request sets beside its hop: `total` replaces the client's total limit.
  struct Limits {
    std::optional<std::chrono::milliseconds> total;
    std::optional<std::uint64_t> body;
  };

  // Any thread.
  void submit(std::shared_ptr<Exchange> exchange, Hop hop, Limits limits);
  void cancel(std::shared_ptr<Exchange> exchange);
  void resume(std::shared_ptr<Exchange> exchange);

 private:
  struct Command {
    enum Kind { Submit, Cancel, Resume } kind;
    std::shared_ptr<Exchange> exchange;
    Hop hop;
    Limits limits;
  };

  CurlLoop(RootStore roots, HttpTimeouts timeouts, CURLM* multi, CURLSH* share);
  void post(Command command);
  void run();
  bool take_commands();
  void begin(std::shared_ptr<Exchange> exchange, Hop hop, Limits limits);
  void start_hop(Transfer& transfer);
  void done(Transfer& transfer, CURLcode code);
  // Ends the transfers that stalled or whose head is late.
  void check_timeouts();
  long poll_timeout_ms() const;
  Transfer* find(const Exchange* exchange) const;
  void end(Transfer& transfer);
  void notify_touched();

  RootStore roots_;
  HttpTimeouts timeouts_;
  CURLM* multi_;
  CURLSH* share_;
  std::mutex mutex_;
  std::vector<Command> commands_;
  bool stopping_ = false;
  // The transfer thread's alone: its transfers, and the exchanges changed since it last notified.
  std::vector<std::unique_ptr<Transfer>> transfers_;
  std::vector<std::shared_ptr<Exchange>> touched_;
  std::vector<CURL*> idle_;  // easy handles kept for the next transfers
  OpenSockets sockets_;
  std::thread thread_;
};

}  // namespace quelt::core::detail
