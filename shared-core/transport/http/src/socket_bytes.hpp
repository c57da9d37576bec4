#pragma once

// What the kernel knows of a client's connections, below libcurl, which reports a reply's head
// only in whole lines and does not tell a transfer's socket while it runs. The transfer thread's
// alone.

#include <curl/curl.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace quelt::core::detail {

// The sockets libcurl has open for one client.
class OpenSockets {
 public:
  // CURLOPT_OPENSOCKETFUNCTION and CURLOPT_CLOSESOCKETFUNCTION, with the OpenSockets as data.
  static curl_socket_t open(void* self, curlsocktype purpose, curl_sockaddr* address);
  static int close(void* self, curl_socket_t socket);

  // The connected socket with these port numbers at its two ends; CURL_SOCKET_BAD if none.
  curl_socket_t find(int local_port, int remote_port) const;

 private:
  std::vector<curl_socket_t> sockets_;
};

// The bytes a TCP socket has received since it connected (TLS records included); none when the
// socket is none or cannot tell.
std::optional<std::uint64_t> received_bytes(curl_socket_t socket);

}  // namespace quelt::core::detail
