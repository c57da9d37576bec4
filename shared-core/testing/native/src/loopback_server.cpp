/*
 * Accepts connections on one thread and serves each on a thread of its own, which reads requests,
 * records them, calls the handler and writes its reply until either side ends the connection. The
 * mutex guards the recorded requests and the open sockets, and stopping is announced under it. The
 * destructor relies on this: it wakes blocked threads by shutting their sockets down, then joins
 * the acceptor before the workers. The handler runs on connection threads, so with several clients
 * it can be called concurrently.
 */
#include <quelt/base/ascii.hpp>
#include <quelt/testing/loopback_server.hpp>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <csignal>

#include <algorithm>
#include <cstdlib>

namespace quelt::core::testing {
namespace {


// One connection's byte stream, plain or TLS.
class Stream {
 public:
  Stream(int fd, SSL* ssl) : fd_(fd), ssl_(ssl) {}
  ~Stream() {
    if (ssl_ != nullptr) SSL_free(ssl_);
  }
  long read(char* buffer, std::size_t size) {
    if (ssl_ != nullptr) return SSL_read(ssl_, buffer, static_cast<int>(size));
    return ::read(fd_, buffer, size);
  }
  bool write(std::string_view bytes) {
    // A single write may take only part of the bytes, so the rest is retried. Empty input succeeds
    // without a call.
    while (!bytes.empty()) {
      long wrote = ssl_ != nullptr ? SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size()))
                                   : ::write(fd_, bytes.data(), bytes.size());
      if (wrote <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return true;
  }

 private:
  int fd_;
  SSL* ssl_;
};

}  // namespace

std::optional<std::string> ReceivedRequest::header(std::string_view name) const {
  std::string_view rest(head);
  // Skips the request line, which may itself contain a colon.
  rest.remove_prefix(std::min(rest.size(), rest.find("\r\n") + 2));
  while (!rest.empty()) {
    std::string_view line = rest.substr(0, rest.find("\r\n"));
    rest.remove_prefix(std::min(rest.size(), line.size() + 2));
    std::size_t colon = line.find(':');
    // For "Content-Length: 5" the colon is at index 14, so the name is the first 14 characters and
    // the value is "5" once the leading space is gone. The blank line that ends the head has no
    // colon and is passed over.
    if (colon != std::string_view::npos && ascii_case_blind_equal(line.substr(0, colon), name)) {
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      return std::string(value);
    }
  }
  return std::nullopt;
}

Reply http_reply(int status, std::string_view reason, std::string_view body,
                 const std::vector<std::pair<std::string, std::string>>& headers) {
  // http_reply(200, "OK", "hi") gives the status line, "Content-Length: 2", a blank line and "hi".
  // The length is added here, so `headers` should not contain one.
  std::string bytes = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) + "\r\n";
  for (const auto& [name, value] : headers) bytes += name + ": " + value + "\r\n";
  bytes += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  bytes += body;
  Reply reply;
  reply.bytes = std::move(bytes);
  return reply;
}

LoopbackServer::LoopbackServer(Handler handler, std::optional<ServerTls> tls) : handler_(std::move(handler)) {
  // A client that hangs up must not end the test program on the next write.
  std::signal(SIGPIPE, SIG_IGN);
  if (tls) {
    tls_.reset(SSL_CTX_new(TLS_server_method()), &SSL_CTX_free);
    SSL_CTX* ctx = tls_.get();
    if (tls->max_version != 0) {
      // Old protocol versions need the lowest security level in OpenSSL 3.
      SSL_CTX_set_security_level(ctx, 0);
      SSL_CTX_set_cipher_list(ctx, "DEFAULT:@SECLEVEL=0");
      SSL_CTX_set_min_proto_version(ctx, TLS1_VERSION);
      SSL_CTX_set_max_proto_version(ctx, tls->max_version);
    }
    if (SSL_CTX_use_certificate(ctx, tls->certificate.cert()) != 1 ||
        SSL_CTX_use_PrivateKey(ctx, tls->certificate.key()) != 1) {
      std::abort();
    }
    for (const TestCertificate& extra : tls->chain) {
      // The context takes over one reference to each extra certificate, so one is added to keep
      // the TestCertificate's own valid.
      X509_up_ref(extra.cert());
      SSL_CTX_add_extra_chain_cert(ctx, extra.cert());
    }
  }
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  int yes = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  // The port stays 0, so the system picks a free one, and getsockname reads it back into
  // `address`.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener_, 64) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::abort();
  }
  port_ = ntohs(address.sin_port);
  // Started last, since the thread uses the listener and the TLS context at once.
  acceptor_ = std::thread([this] { accept_loop(); });
}

LoopbackServer::~LoopbackServer() {
  {
    // Setting the flag under the mutex keeps a thread in wait_stopped from missing the wake-up
    // between its check and its sleep. The shutdowns end reads and writes that are blocked on a
    // client.
    std::lock_guard lock(mutex_);
    stopping_ = true;
    for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
  }
  stopped_.notify_all();
  ::shutdown(listener_, SHUT_RDWR);
  // Only the acceptor changes workers_, so after this join the list can be walked without the
  // lock.
  acceptor_.join();
  ::close(listener_);
  for (Worker& worker : workers_) worker.thread.join();
}

std::string LoopbackServer::url(std::string_view path, std::string_view host) const {
  return std::string(tls_ ? "https://" : "http://") + std::string(host) + ":" + std::to_string(port_) +
         std::string(path);
}

std::vector<ReceivedRequest> LoopbackServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void LoopbackServer::accept_loop() {
  for (;;) {
    int fd = ::accept(listener_, nullptr, nullptr);
    // Shutting down the listener makes accept fail, which is how this loop normally ends.
    if (fd < 0) return;
    // Small writes go out at once, as a real server's would (no 40 ms wait for a delayed ACK).
    int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    std::lock_guard lock(mutex_);
    // The destructor may already have gone through open_, so a connection added now would never be
    // shut down and its worker could block the join.
    if (stopping_) {
      ::close(fd);
      return;
    }
    ++connections_;
    open_.push_back(fd);
    // Joining with the mutex held cannot deadlock: `ended` is set after serve() has returned and
    // released the mutex.
    std::erase_if(workers_, [](Worker& worker) {
      if (!*worker.ended) return false;
      worker.thread.join();
      return true;
    });
    auto ended = std::make_shared<std::atomic<bool>>(false);
    workers_.push_back({std::thread([this, fd, ended] {
                          serve(fd);
                          *ended = true;
                        }),
                        ended});
  }
}

// A sleep that stopping cuts short: true when the server is stopping, false when `limit` passed
// first. A zero limit just checks the flag.
bool LoopbackServer::wait_stopped(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return stopped_.wait_for(lock, limit, [this] { return stopping_.load(); });
}

void LoopbackServer::drain(int fd, SSL* ssl) {
  char buffer[4096];
  while (!stopping_) {
    // Polls in 50 ms steps so that stopping is noticed even while the client stays silent.
    pollfd waiting{fd, POLLIN, 0};
    if (::poll(&waiting, 1, 50) <= 0) continue;
    long got = ssl != nullptr ? SSL_read(ssl, buffer, sizeof buffer) : ::read(fd, buffer, sizeof buffer);
    if (got <= 0) return;
  }
}

void LoopbackServer::serve(int fd) {
  SSL* ssl = nullptr;
  if (tls_) {
    ssl = SSL_new(tls_.get());
    SSL_set_fd(ssl, fd);
  }
  Stream stream(fd, ssl);
  if (ssl == nullptr || SSL_accept(ssl) == 1) {
    // Holds bytes received but not yet consumed. What follows one request's body stays here as the
    // start of the next.
    std::string pending;
    char buffer[16384];
    for (;;) {
      std::size_t end = pending.find("\r\n\r\n");
      if (end == std::string::npos) {
        long got = stream.read(buffer, sizeof buffer);
        if (got <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(got));
        continue;
      }
      ReceivedRequest request{pending.substr(0, end + 4), {}};
      std::size_t body_length = std::strtoul(request.header("content-length").value_or("0").c_str(), nullptr, 10);
      // With the blank line found at 40 and a body of 5, the request needs 40 + 4 + 5 = 49 bytes;
      // if 60 have arrived, 11 remain for the next round. Without a Content-Length the body counts
      // as empty.
      while (pending.size() < end + 4 + body_length) {
        long got = stream.read(buffer, sizeof buffer);
        if (got <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(got));
      }
      if (pending.size() < end + 4 + body_length) break;
      request.body = pending.substr(end + 4, body_length);
      pending.erase(0, end + 4 + body_length);
      {
        // Recorded before the handler runs, so a test that has its reply also finds the request in
        // requests(). The lock is released first, so the handler may call requests() itself.
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
      }
      Reply reply = handler_(request);
      if (wait_stopped(reply.delay) || !stream.write(reply.bytes)) break;
      auto trickled = [&] {
        do {
          for (char byte : reply.trickle) {
            if (wait_stopped(reply.pace) || !stream.write(std::string_view(&byte, 1))) return false;
          }
        } while (reply.endless && !reply.trickle.empty());
        return true;
      };
      if (!trickled()) break;
      if (reply.stall) drain(fd, ssl);
      if (reply.close || reply.stall) break;
    }
  } else {
    // A failed handshake leaves entries in this thread's OpenSSL error queue. The connection still
    // counts as accepted and closed.
    ERR_clear_error();
  }
  std::lock_guard lock(mutex_);
  // Removed under the same lock as the close, so the destructor cannot shut down a descriptor
  // number that the system has since given to something else.
  open_.erase(std::find(open_.begin(), open_.end(), fd));
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
  ++closed_;
}

}  // namespace quelt::core::testing
