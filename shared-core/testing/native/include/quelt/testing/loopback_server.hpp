#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for tests, plain or over TLS. It records every request
// byte for byte and answers each with whatever the test's handler returns.

#include <quelt/testing/test_certificates.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quelt::core::testing {

struct ReceivedRequest {
  std::string head;  // request line and header lines, each ending in CRLF, plus the blank line
  std::string body;  // by Content-Length
  std::string request_line() const { return head.substr(0, head.find("\r\n")); }
  // The value of the first header called `name` (compared without regard to case).
  std::optional<std::string> header(std::string_view name) const;
};

struct Reply {
  std::string bytes;                   // written as they are
  std::chrono::milliseconds delay{0};  // before writing
  bool close = false;                  // close the connection after writing
  bool stall = false;                  // after writing, send nothing more; wait for the client to hang up
  // After `bytes`, written a byte at a time, `pace` apart: once, or (`endless`) over and over until
  // the client hangs up.
  std::string trickle;
  std::chrono::milliseconds pace{0};
  bool endless = false;
};

// "HTTP/1.1 <status> <reason>", the headers, a Content-Length and the body.
Reply http_reply(int status, std::string_view reason, std::string_view body = {},
                 const std::vector<std::pair<std::string, std::string>>& headers = {});

struct ServerTls {
  explicit ServerTls(TestCertificate cert, std::vector<TestCertificate> intermediates = {}, int max = 0)
      : certificate(std::move(cert)), chain(std::move(intermediates)), max_version(max) {}
  TestCertificate certificate;
  std::vector<TestCertificate> chain;  // sent after the certificate
  int max_version;                     // e.g. TLS1_1_VERSION; 0 for the library's default
};

class LoopbackServer {
 public:
  using Handler = std::function<Reply(const ReceivedRequest&)>;

  explicit LoopbackServer(Handler handler, std::optional<ServerTls> tls = std::nullopt);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  std::uint16_t port() const { return port_; }
  // "<scheme>://<host>:<port><path>"
  std::string url(std::string_view path, std::string_view host = "127.0.0.1") const;
  std::vector<ReceivedRequest> requests() const;
  std::size_t connections() const { return connections_; }
  // Connections that have ended, by either side.
  std::size_t closed_connections() const { return closed_; }

 private:
  void accept_loop();
  void serve(int fd);
  bool wait_stopped(std::chrono::milliseconds limit);
  // Reads and drops what the client sends until it hangs up or the server stops.
  void drain(int fd, SSL* ssl);

  Handler handler_;
  std::shared_ptr<SSL_CTX> tls_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<std::size_t> connections_{0};
  std::atomic<std::size_t> closed_{0};
  mutable std::mutex mutex_;
  std::condition_variable stopped_;
  std::vector<ReceivedRequest> requests_;
  std::vector<int> open_;
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> ended;
  };
  std::vector<Worker> workers_;  // those that ended are joined at the next accept
  std::thread acceptor_;
};

}  // namespace quelt::core::testing
