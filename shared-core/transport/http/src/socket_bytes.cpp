/*
 * Records the sockets libcurl opens, so that a running transfer's socket can be picked out by its
 * two port numbers and the kernel asked how many bytes it has received. open and close keep the
 * list in step with the live descriptors, and find must run between them.
 */
#include "socket_bytes.hpp"

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace quelt::core::detail {
namespace {

int port_of(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  return -1;
}

template <typename Name>
int port(curl_socket_t socket, Name name) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (name(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) return -1;
  return port_of(address);
}

}  // namespace

curl_socket_t OpenSockets::open(void* self, curlsocktype, curl_sockaddr* address) {
  curl_socket_t socket = ::socket(address->family, address->socktype, address->protocol);
  if (socket != CURL_SOCKET_BAD) static_cast<OpenSockets*>(self)->sockets_.push_back(socket);
  return socket;
}

int OpenSockets::close(void* self, curl_socket_t socket) {
  // Taken off the list first, because the kernel may give the same number to a later socket.
  std::erase(static_cast<OpenSockets*>(self)->sockets_, socket);
  return ::close(socket);
}

curl_socket_t OpenSockets::find(int local_port, int remote_port) const {
  auto found = std::find_if(sockets_.begin(), sockets_.end(), [&](curl_socket_t socket) {
    // A socket that is not connected has no peer, so its remote port reads as -1 and matches no
    // real port.
    return port(socket, ::getsockname) == local_port && port(socket, ::getpeername) == remote_port;
  });
  return found == sockets_.end() ? CURL_SOCKET_BAD : *found;
}

std::optional<std::uint64_t> received_bytes(curl_socket_t socket) {
  if (socket == CURL_SOCKET_BAD) return std::nullopt;
  tcp_info info{};
  socklen_t length = sizeof info;
  if (::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return std::nullopt;
  return info.tcpi_bytes_received;
}

}  // namespace quelt::core::detail
