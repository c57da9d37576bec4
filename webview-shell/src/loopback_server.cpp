#include "loopback_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <variant>

#include "http_request.hpp"
#include "loopback_route.hpp"

namespace webview_shell {

namespace {
constexpr std::size_t max_head_bytes = 16 * 1024;
constexpr int read_timeout_ms = 10'000;

struct Connection {
  explicit Connection(int descriptor) : fd(descriptor) {}
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() { ::close(fd); }
  int fd;
};

void send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

void reply(const std::shared_ptr<Connection>& connection, const SchemeResponse& response, bool with_body) {
  send_all(connection->fd, http_response_head(response, response.body.size()));
  if (with_body) send_all(connection->fd, response.body);
}

// The request head, or nothing when the peer is too slow, too big or gone.
std::optional<std::string> read_head(int fd) {
  std::string head;
  std::array<char, 4096> buffer{};
  while (head.find("\r\n\r\n") == std::string::npos) {
    if (head.size() > max_head_bytes) return std::nullopt;
    pollfd ready{fd, POLLIN, 0};
    int polled = ::poll(&ready, 1, read_timeout_ms);
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return std::nullopt;
    ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    head.append(buffer.data(), static_cast<std::size_t>(got));
  }
  head.resize(head.find("\r\n\r\n") + 4);
  return head;
}

std::string random_secret() {
  std::array<unsigned char, 16> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got > 0) filled += static_cast<std::size_t>(got);
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string secret;
  for (unsigned char byte : bytes) {
    secret.push_back(digits[byte >> 4]);
    secret.push_back(digits[byte & 0x0F]);
  }
  return secret;
}
}  // namespace

Result<std::unique_ptr<LoopbackServer>> LoopbackServer::start(std::map<std::string, Handler, std::less<>> schemes,
                                                              TaskRuntime& runtime) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return unexpected("loopback socket: " + std::string(std::strerror(errno)));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::string error = "loopback entry point: " + std::string(std::strerror(errno));
    ::close(fd);
    return unexpected(std::move(error));
  }
  auto server = std::make_unique<LoopbackServer>(Private{}, std::move(schemes), runtime, fd, ntohs(address.sin_port),
                                                 random_secret());
  if (::pipe2(server->wake_fds_, O_CLOEXEC) != 0) return unexpected("loopback pipe: " + std::string(std::strerror(errno)));
  server->acceptor_ = std::thread([raw = server.get()] { raw->accept_loop(); });
  return server;
}

LoopbackServer::LoopbackServer(Private, std::map<std::string, Handler, std::less<>> schemes, TaskRuntime& runtime,
                               int listen_fd, std::uint16_t port, std::string secret)
    : routes_(std::make_shared<const Routes>(Routes{std::move(schemes), port, std::move(secret)})),
      runtime_(runtime),
      listen_fd_(listen_fd) {}

LoopbackServer::~LoopbackServer() {
  if (acceptor_.joinable()) {
    char stop = 0;
    while (::write(wake_fds_[1], &stop, 1) < 0 && errno == EINTR) {
    }
    acceptor_.join();
  }
  for (int fd : wake_fds_) {
    if (fd >= 0) ::close(fd);
  }
  ::close(listen_fd_);
}

std::string LoopbackServer::base_url(std::string_view scheme) const {
  return "http://127.0.0.1:" + std::to_string(routes_->port) + "/" + routes_->secret + "/" + std::string(scheme) + "/";
}

static void serve_connection(const LoopbackServer::Routes& routes, const std::shared_ptr<Connection>& connection) {
  auto head = read_head(connection->fd);
  if (!head) return;
  auto routed = route_loopback_request(routes, *head);
  if (const auto* refusal = std::get_if<SchemeResponse>(&routed)) {
    reply(connection, *refusal, true);
    return;
  }
  auto& target = std::get<RoutedRequest>(routed);
  (*target.handler)(std::move(target.request),
                    SchemeResponder([connection, with_body = target.with_body](SchemeResponse response) {
                      reply(connection, response, with_body);
                    }));
}

void LoopbackServer::accept_loop() {
  for (;;) {
    std::array<pollfd, 2> ready{{{listen_fd_, POLLIN, 0}, {wake_fds_[0], POLLIN, 0}}};
    if (::poll(ready.data(), ready.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (ready[1].revents != 0) return;
    if ((ready[0].revents & POLLIN) == 0) continue;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    runtime_.spawn([routes = routes_, connection = std::make_shared<Connection>(fd)] { serve_connection(*routes, connection); });
  }
}

}  // namespace webview_shell
