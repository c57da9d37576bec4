/*
 * Serves the registered schemes over HTTP on a loopback port, with one thread that polls the
 * sockets and owns the connections. A connection moves from head through handler to reply, or
 * straight from head to reply when its request is refused. Handlers run on the TaskRuntime and
 * answer through the Inbox, whose mutex guards the replies and whose pipe wakes the poll. The
 * connection map needs no lock, since the loop's thread alone uses it while running. start binds
 * the port before launching the thread, and the destructor stops the loop and joins it.
 */
#include "loopback_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>
#include <variant>
#include <vector>

#include "http_request.hpp"

namespace webview_shell {

namespace {
using Clock = std::chrono::steady_clock;

// After accept fails for want of descriptors or memory; the listening socket stays ready,
// so trying again at once would spin.
constexpr auto accept_backoff = std::chrono::milliseconds(100);
// Bytes a closing connection may still read, so that unread request bytes do not turn its
// end into a reset that could discard the reply at the peer.
constexpr std::size_t max_drain_bytes = 64 * 1024;

// Sole owner of a file descriptor, with -1 for none; declaring the moves rules out copies, which
// would close it twice.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    // The swap hands the old descriptor to the other object, whose destructor closes it.
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

struct Reply {
  std::string head;
  std::string body;
};

// Where answers from other threads wait for the entry point's thread, which the pipe wakes.
struct Inbox {
  Descriptor wake_read;
  Descriptor wake_write;
  std::mutex mutex;
  // Guarded by the mutex like the replies. Once false it stays false, and later posts are dropped.
  bool open = true;
  std::vector<std::pair<std::uint64_t, Reply>> replies;

  void wake() {
    char byte = 0;
    // A full pipe already wakes the thread.
    while (::write(wake_write.get(), &byte, 1) < 0 && errno == EINTR) {
    }
  }
  // Runs on whatever thread the handler answers from. The reply is queued before the byte is
  // written, so the woken loop finds it.
  void post(std::uint64_t connection, Reply reply) {
    std::lock_guard lock(mutex);
    if (!open) return;
    replies.emplace_back(connection, std::move(reply));
    wake();
  }
  void close() {
    std::lock_guard lock(mutex);
    open = false;
    wake();
  }
};

Reply reply_of(SchemeResponse response, bool with_body) {
  // The size is read before the body is moved out below. A HEAD reply thus announces the full
  // length but carries no body.
  Reply reply{http_response_head(response, response.body.size()), {}};
  if (with_body) reply.body = std::move(response.body);
  return reply;
}

std::string random_secret() {
  std::array<unsigned char, 16> bytes{};
  std::size_t filled = 0;
  // getrandom may be interrupted or give fewer bytes than asked, so the loop goes on until all 16
  // are filled.
  while (filled < bytes.size()) {
    ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got > 0) filled += static_cast<std::size_t>(got);
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string secret;
  for (unsigned char byte : bytes) {
    // High half first: the byte 0xA7 becomes "a7", and 16 bytes become 32 digits that need no
    // escaping in a URL.
    secret.push_back(digits[byte >> 4]);
    secret.push_back(digits[byte & 0x0F]);
  }
  return secret;
}

// Must be called straight after the failing call, because a later one may overwrite errno.
std::string os_error(const char* what) { return std::string(what) + ": " + std::strerror(errno); }
}  // namespace

class LoopbackServer::Loop {
 public:
  Loop(Descriptor listener, std::shared_ptr<Inbox> inbox, std::shared_ptr<const LoopbackRoutes> routes,
       TaskRuntime& runtime, LoopbackLimits limits)
      : listener_(std::move(listener)),
        inbox_(std::move(inbox)),
        routes_(std::move(routes)),
        runtime_(runtime),
        limits_(limits) {}

  // Until stop(); on the entry point's own thread.
  void run();
  void stop() { inbox_->close(); }

 private:
  enum class Phase { head, handler, reply };
  struct Connection {
    Descriptor socket;
    Phase phase = Phase::head;
    // An absolute time set on entering a phase, not renewed by progress, so a peer that trickles
    // bytes cannot hold its place for longer.
    Clock::time_point deadline;  // none while the handler works
    HttpHeadReader head;
    Reply reply{};
    std::size_t sent = 0;
  };
  using Connections = std::map<std::uint64_t, Connection>;

  bool take_replies();
  // At the cap, drops the oldest connection still reading its head; false when there is none.
  bool make_room();
  void accept_ready(Clock::time_point now);
  void read_head(Connections::iterator connection);
  void start_reply(Connections::iterator connection, Reply reply);
  void send_reply(Connections::iterator connection);
  void finish(Connections::iterator connection);
  int poll_timeout(Clock::time_point now, bool at_cap) const;

  Descriptor listener_;
  std::shared_ptr<Inbox> inbox_;
  std::shared_ptr<const LoopbackRoutes> routes_;
  // Held by reference, so the runtime must outlive the server.
  TaskRuntime& runtime_;
  LoopbackLimits limits_;
  Connections connections_;
  // Ids are not reused, so a reply cannot reach a later connection by mistake.
  std::uint64_t next_id_ = 0;
  Clock::time_point accept_resume_{};
};

void LoopbackServer::Loop::run() {
  std::vector<pollfd> ready;
  std::vector<std::uint64_t> polled_ids;
  for (;;) {
    auto now = Clock::now();
    for (auto it = connections_.begin(); it != connections_.end();) {
      // Connections waiting for a handler are exempt: their deadline is still the old one from the
      // head phase.
      it = it->second.phase != Phase::handler && it->second.deadline <= now ? connections_.erase(it) : std::next(it);
    }
    // True when the server is full and no connection could be dropped for a new peer.
    const bool at_cap = connections_.size() >= limits_.max_connections &&
                        std::none_of(connections_.begin(), connections_.end(),
                                     [](const auto& entry) { return entry.second.phase == Phase::head; });
    // Slot 0 is the wake pipe and slot 1 the listener. poll skips a descriptor of -1; leaving the
    // listener in while no peer can be taken would make poll return at once, again and again.
    ready.assign(
        {{inbox_->wake_read.get(), POLLIN, 0}, {at_cap || now < accept_resume_ ? -1 : listener_.get(), POLLIN, 0}});
    polled_ids.clear();
    for (const auto& [id, connection] : connections_) {
      if (connection.phase == Phase::handler) continue;
      ready.push_back(
          {connection.socket.get(), static_cast<short>(connection.phase == Phase::head ? POLLIN : POLLOUT), 0});
      // Grows in step with the slots from index 2 on, so polled_ids[i] belongs to ready[i + 2].
      // Ids are kept instead of iterators because handling a connection may erase it.
      polled_ids.push_back(id);
    }
    if (::poll(ready.data(), ready.size(), poll_timeout(now, at_cap)) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // poll may have waited long, and the deadlines of new connections count from this time.
    now = Clock::now();
    if (ready[0].revents != 0 && !take_replies()) return;
    for (std::size_t i = 0; i < polled_ids.size(); ++i) {
      if (ready[i + 2].revents == 0) continue;
      auto connection = connections_.find(polled_ids[i]);
      if (connection == connections_.end()) continue;
      if (connection->second.phase == Phase::head) {
        read_head(connection);
      } else {
        send_reply(connection);
      }
    }
    // After the reads: a head that has come is taken before new peers could push it out.
    if (ready[1].revents != 0) accept_ready(now);
  }
}

// False once the entry point is stopping.
bool LoopbackServer::Loop::take_replies() {
  std::array<char, 256> drained{};
  // The pipe is emptied before the replies are taken. In the other order, a reply posted in
  // between would lose its wake-up byte and sit in the inbox until something else woke the loop.
  // The read end does not block, so the loop ends when the pipe is empty.
  while (::read(inbox_->wake_read.get(), drained.data(), drained.size()) > 0) {
  }
  std::vector<std::pair<std::uint64_t, Reply>> replies;
  {
    std::lock_guard lock(inbox_->mutex);
    if (!inbox_->open) return false;
    // Swapping keeps the lock short: the sending below does not hold up threads that post.
    replies.swap(inbox_->replies);
  }
  for (auto& [id, reply] : replies) {
    auto connection = connections_.find(id);
    if (connection != connections_.end()) start_reply(connection, std::move(reply));
  }
  return true;
}

// With a cap of 3 and the ids 4 (handler), 5 (head) and 7 (head), id 5 is dropped. Connections
// whose request was already taken are left alone.
bool LoopbackServer::Loop::make_room() {
  if (connections_.size() < limits_.max_connections) return true;
  // Ids grow with each accept: the first in the map is the oldest.
  auto oldest = std::find_if(connections_.begin(), connections_.end(),
                             [](const auto& entry) { return entry.second.phase == Phase::head; });
  if (oldest == connections_.end()) return false;
  connections_.erase(oldest);
  return true;
}

void LoopbackServer::Loop::accept_ready(Clock::time_point now) {
  // A cap's worth at a time, so that a flood of peers cannot keep the loop from the others.
  for (std::size_t taken = 0; taken < limits_.max_connections; ++taken) {
    int fd = ::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      // These concern a single attempt, so the next peer is tried. EAGAIN means the queue is
      // empty; other errors pause accepting through accept_resume_.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) accept_resume_ = now + accept_backoff;
      return;
    }
    if (!make_room()) {
      ::close(fd);
      return;
    }
    Connection accepted{Descriptor(fd), Phase::head, now + limits_.head_deadline,
                        HttpHeadReader(limits_.max_head_bytes)};
    connections_.emplace(next_id_++, std::move(accepted));
  }
}

void LoopbackServer::Loop::read_head(Connections::iterator connection) {
  auto& head = connection->second.head;
  std::array<char, 4096> buffer{};
  // Asking for no more than room() keeps the head within its limit. With a limit above zero the
  // room is at least 1 while the state is reading, so a result of 0 means the peer closed and not
  // that nothing was asked for.
  ssize_t got = ::recv(connection->second.socket.get(), buffer.data(), std::min(buffer.size(), head.room()), 0);
  if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
  if (got <= 0) {
    connections_.erase(connection);
    return;
  }
  const auto state = head.feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
  if (state == HttpHeadReader::State::reading) return;
  if (state != HttpHeadReader::State::complete) {
    const std::uint16_t status = state == HttpHeadReader::State::too_large ? 431 : 400;
    start_reply(connection, reply_of(SchemeResponse{status, {}, {}}, true));
    return;
  }
  auto routed = route_loopback_request(*routes_, head.head());
  if (auto* refusal = std::get_if<SchemeResponse>(&routed)) {
    start_reply(connection, reply_of(std::move(*refusal), true));
    return;
  }
  auto& target = std::get<RoutedRequest>(routed);
  connection->second.phase = Phase::handler;
  // The weak pointer lets a handler answer after the server is gone; its reply then goes nowhere.
  // The connection is named by id because the iterator must not leave this thread.
  SchemeResponder responder([inbox = std::weak_ptr<Inbox>(inbox_), id = connection->first,
                             with_body = target.with_body](SchemeResponse response) {
    if (auto alive = inbox.lock()) alive->post(id, reply_of(std::move(response), with_body));
  });
  // The handler is copied into the task, so a task that runs late does not depend on the routes
  // still existing.
  runtime_.spawn([handler = *target.handler, request = std::move(target.request),
                  responder = std::move(responder)]() mutable { handler(std::move(request), std::move(responder)); });
}

void LoopbackServer::Loop::start_reply(Connections::iterator connection, Reply reply) {
  connection->second.phase = Phase::reply;
  connection->second.deadline = Clock::now() + limits_.send_timeout;
  connection->second.reply = std::move(reply);
  // Sends at once, without waiting for poll. This may finish and erase the connection, so callers
  // must not use their iterator afterwards.
  send_reply(connection);
}

// Continues from `sent` over head and body as one sequence. With a head of 100 bytes and sent at
// 40, it offers 60 head bytes and the whole body; at 300 it offers the body from offset 200.
void LoopbackServer::Loop::send_reply(Connections::iterator connection) {
  const Reply& reply = connection->second.reply;
  std::size_t& sent = connection->second.sent;
  const std::size_t total = reply.head.size() + reply.body.size();
  while (sent < total) {
    // sendmsg only reads the parts.
    auto part = [](const std::string& bytes, std::size_t from) {
      return iovec{const_cast<char*>(bytes.data()) + from, bytes.size() - from};
    };
    std::array<iovec, 2> parts{};
    std::size_t count = 0;
    if (sent < reply.head.size()) {
      parts[count++] = part(reply.head, sent);
      if (!reply.body.empty()) parts[count++] = part(reply.body, 0);
    } else {
      parts[count++] = part(reply.body, sent - reply.head.size());
    }
    msghdr message{};
    message.msg_iov = parts.data();
    message.msg_iovlen = count;
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that could
    // end the process.
    ssize_t written = ::sendmsg(connection->second.socket.get(), &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (written < 0 && errno == EINTR) continue;
    // The socket's buffer is full; the connection stays in its reply phase and run() calls again
    // when poll reports room.
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (written <= 0) break;
    sent += static_cast<std::size_t>(written);
  }
  finish(connection);
}

void LoopbackServer::Loop::finish(Connections::iterator connection) {
  std::array<char, 4096> unread{};
  for (std::size_t drained = 0; drained < max_drain_bytes;) {
    ssize_t got = ::recv(connection->second.socket.get(), unread.data(), unread.size(), MSG_DONTWAIT);
    // Stops at the peer's end, at an error, or when nothing is waiting, so it does not block the
    // loop.
    if (got <= 0) break;
    drained += static_cast<std::size_t>(got);
  }
  connections_.erase(connection);
}

int LoopbackServer::Loop::poll_timeout(Clock::time_point now, bool at_cap) const {
  auto next = Clock::time_point::max();
  if (!at_cap && now < accept_resume_) next = accept_resume_;
  for (const auto& [id, connection] : connections_) {
    if (connection.phase != Phase::handler) next = std::min(next, connection.deadline);
  }
  // No deadline is pending, so poll may wait until a descriptor is ready.
  if (next == Clock::time_point::max()) return -1;
  // Rounded up: 0.4 ms left gives 1, where rounding down would give 0 and spin until the deadline.
  // The cap below merely causes an early wake-up, after which the wait is worked out anew.
  auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
  return static_cast<int>(std::clamp<decltype(wait)>(wait, 0, 60'000));
}

Result<std::unique_ptr<LoopbackServer>> LoopbackServer::start(
    std::map<std::string, LoopbackHandler, std::less<>> schemes, TaskRuntime& runtime, LoopbackLimits limits) {
  Descriptor listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (listener.get() < 0) return unexpected(os_error("loopback socket"));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port; getsockname then writes the choice back into
  // address, from which the routes take it.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener.get(), 64) != 0 ||
      ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return unexpected(os_error("loopback entry point"));
  }
  std::array<int, 2> wake{-1, -1};
  if (::pipe2(wake.data(), O_CLOEXEC | O_NONBLOCK) != 0) return unexpected(os_error("loopback pipe"));
  auto inbox = std::make_shared<Inbox>();
  inbox->wake_read = Descriptor(wake[0]);
  inbox->wake_write = Descriptor(wake[1]);
  auto routes = std::make_shared<const LoopbackRoutes>(
      LoopbackRoutes{std::move(schemes), ntohs(address.sin_port), random_secret()});
  auto server = std::make_unique<LoopbackServer>(
      Private{}, routes, std::make_unique<Loop>(std::move(listener), std::move(inbox), routes, runtime, limits));
  // Started last, when nothing else can fail. On the earlier error returns there is no thread to
  // stop, and the descriptors close themselves.
  server->thread_ = std::thread([loop = server->loop_.get()] { loop->run(); });
  return server;
}

LoopbackServer::LoopbackServer(Private, std::shared_ptr<const LoopbackRoutes> routes, std::unique_ptr<Loop> loop)
    : routes_(std::move(routes)), loop_(std::move(loop)) {}

LoopbackServer::~LoopbackServer() {
  if (thread_.joinable()) {
    // The loop must be told to stop before the join, which otherwise would not return, and it must
    // have ended before the members it uses are destroyed.
    loop_->stop();
    thread_.join();
  }
}

std::string LoopbackServer::origin() const { return "http://127.0.0.1:" + std::to_string(routes_->port); }

// Ends in a slash so that a path can be appended directly; route_loopback_request takes the secret
// and the scheme off again.
std::string LoopbackServer::base_url(std::string_view scheme) const {
  return origin() + "/" + routes_->secret + "/" + std::string(scheme) + "/";
}

}  // namespace webview_shell
