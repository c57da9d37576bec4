/*
 * Plays scripts to WebSocket clients, using one blocking thread to accept and another for each
 * accepted socket. A serving thread reads the upgrade request, adds a record to the shared list,
 * sends its script, then appends what the client sends until a read throws. One mutex guards the
 * records and the open descriptors, and each change to a record wakes the waiting tests. Shutdown
 * relies on closing traffic on the descriptors to wake threads blocked in accept or read.
 */
#include "scripted_socket_server.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <quelt/base/ascii.hpp>

#include <algorithm>
#include <exception>
#include <optional>

namespace quelt::host::testing {

namespace {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
using Tcp = boost::asio::ip::tcp;

}  // namespace

// Needs at least one script, because serve picks the last one by size minus one.
ScriptedSocketServer::ScriptedSocketServer(std::vector<Script> scripts) : scripts_(std::move(scripts)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port was left at zero, so the system picks a free one and getsockname reads it back.
  // Listening starts before the constructor returns, so a client may connect at once.
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener_, 16) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::terminate();
  }
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

ScriptedSocketServer::~ScriptedSocketServer() {
  // The order matters: the flag and the shutdown end the accept loop, and joining it guarantees
  // that no thread or descriptor is added while the rest are stopped.
  stopping_ = true;
  ::shutdown(listener_, SHUT_RDWR);
  acceptor_.join();
  {
    std::lock_guard lock(mutex_);
    // Shut down, not closed: the socket object in serve owns the descriptor. The lock is released
    // before the joins, since each ending thread needs it to remove its entry.
    for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
  }
  for (std::thread& thread : threads_) thread.join();
  ::close(listener_);
}

std::string ScriptedSocketServer::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<ScriptedSocketServer::Connection> ScriptedSocketServer::connections() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

bool ScriptedSocketServer::wait_for(const std::function<bool(const std::vector<Connection>&)>& holds,
                                    std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return holds(connections_); });
}

template <typename Change>
void ScriptedSocketServer::update(std::size_t index, Change change) {
  {
    std::lock_guard lock(mutex_);
    // Looked up by index under the lock, because a new connection can reallocate the vector.
    change(connections_[index]);
  }
  changed_.notify_all();
}

void ScriptedSocketServer::accept_loop() {
  for (;;) {
    const int fd = ::accept(listener_, nullptr, nullptr);
    if (fd < 0 || stopping_) {
      if (fd >= 0) ::close(fd);
      return;
    }
    std::lock_guard lock(mutex_);
    // Listed before its thread starts, so the thread's cleanup always finds the entry.
    open_fds_.push_back(fd);
    threads_.emplace_back([this, fd] { serve(fd); });
  }
}

void ScriptedSocketServer::serve(int fd) {
  boost::asio::io_context context;
  websocket::stream<Tcp::socket> socket(Tcp::socket(context, Tcp::v4(), fd));
  // Destroyed before the socket: the destructor must not shut down a number reused meanwhile.
  struct Forget {
    ScriptedSocketServer* server;
    int fd;
    ~Forget() {
      std::lock_guard lock(server->mutex_);
      std::erase(server->open_fds_, fd);
    }
  } forget{this, fd};
  beast::flat_buffer buffer;
  // Stays empty unless the handshake completes; a plain HTTP request therefore leaves no record.
  std::optional<std::size_t> index;
  try {
    beast::http::request<beast::http::string_body> request;
    beast::http::read(socket.next_layer(), buffer, request);
    if (!websocket::is_upgrade(request)) return;
    socket.accept(request);
    Connection connection;
    connection.target = std::string(request.target());
    for (const auto& field : request) connection.header_names.push_back(core::ascii_lowered(std::string(field.name_string())));
    Script script;
    {
      std::lock_guard lock(mutex_);
      index = connections_.size();
      // With two scripts, the third connection has index 2 and gets min(2, 1) = 1, the last
      // script. The copy lets it play without the lock.
      script = scripts_[std::min(*index, scripts_.size() - 1)];
      connections_.push_back(std::move(connection));
    }
    changed_.notify_all();
    for (const Send& send : script.after_handshake) {
      if (send.kind == Send::Kind::ping) {
        socket.ping(websocket::ping_data(send.data));
        continue;
      }
      // The setting persists on the stream, so it is chosen anew for each message.
      socket.text(send.kind == Send::Kind::text);
      socket.write(boost::asio::buffer(send.data));
    }
    // Waits for the client's Close and discards messages arriving meanwhile, so a record may lack
    // frames the client did send. The read that follows then throws, which ends the loop.
    if (script.close_at_once) socket.close(websocket::close_code::normal);
    for (;;) {
      // A read appends to the buffer, so without this each record would repeat the earlier
      // messages.
      buffer.clear();
      socket.read(buffer);
      std::string text = beast::buffers_to_string(buffer.data());
      update(*index, [&](Connection& c) { c.received.push_back(std::move(text)); });
    }
  } catch (const std::exception&) {
    // The client went, or the script closed: the connection is over.
  }
  if (index) update(*index, [](Connection& c) { c.ended = true; });
}

}  // namespace quelt::host::testing
