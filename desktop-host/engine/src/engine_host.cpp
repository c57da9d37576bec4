/*
 * Holds small helpers around the engine's host record: making a client id, deriving the socket URL
 * from the server URL and token, handing out the current core and starting tasks that belong to
 * the open connection. A connection must be in place before a task is spawned.
 */
#include <quelt/host/engine_host.hpp>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>

namespace quelt::host {

namespace {

bool unreserved(unsigned char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
         byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

}  // namespace

std::string make_client_id() { return make_client_id(std::chrono::system_clock::now()); }

std::string make_client_id(std::chrono::system_clock::time_point now) {
  // The clock's nanosecond count fits 64 bits until the year 2262.
  const auto since_epoch = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
  // A clock set before 1970 gives 0 here; a plain cast would wrap the negative count to a huge
  // number.
  const std::uint64_t nanoseconds = since_epoch < 0 ? 0 : static_cast<std::uint64_t>(since_epoch);
  return "desktop-" + std::to_string(::getpid()) + "-" + std::to_string(nanoseconds);
}

std::string build_socket_url(std::string_view server_url, std::string_view token) {
  std::string_view base = server_url;
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  std::string url;
  if (base.size() > 7 && base.starts_with("https://")) {
    url = "wss://";
    url += base.substr(8);
  } else if (base.size() >= 7 && base.starts_with("http://")) {
    url = "ws://";
    url += base.substr(7);
  } else {
    // Any other scheme is kept as it stands.
    url = base;
  }
  url += "/ws?token=";
  static constexpr char hex[] = "0123456789ABCDEF";
  for (const char c : token) {
    // Unsigned, so that bytes from 0x80 up index the hex table correctly.
    const auto byte = static_cast<unsigned char>(c);
    if (unreserved(byte)) {
      url += c;
    } else {
      url += '%';
      url += hex[byte >> 4];
      url += hex[byte & 0x0F];
    }
  }
  return url;
}

std::shared_ptr<core::CoreEngine> current_core(const EngineHost& host) { return host.core; }

void spawn_connection_task(EngineHost& host, core::Task<void> task) {
  if (!host.connection) std::abort();  // a task outside a connection would outlive its reset
  static_cast<void>(host.connection->tasks.spawn(std::move(task)));
}

}  // namespace quelt::host
