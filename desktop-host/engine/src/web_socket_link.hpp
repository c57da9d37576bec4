#pragma once

// WebSocketLink: one open realtime connection, plain or over TLS, on the engine thread. It
// carries at most one read and one write at a time, which may be under way together. Dropping
// it closes the connection at once, without a Close frame; an operation still under way then
// completes with an error.

#include <quelt/async/task.hpp>
#include <quelt/base/result.hpp>
#include <quelt/host/asio_scheduler.hpp>

#include <boost/system/error_code.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quelt::host {

class WebSocketLink {
 public:
  virtual ~WebSocketLink() = default;

  // Starts reading the next message; `done` gets the read's outcome on the engine thread, also
  // when the link has gone meanwhile (with an error then), so it must not touch the link.
  // Ping and Pong are answered and skipped inside the read; a Close ends it with an error.
  virtual void start_read(std::function<void(boost::system::error_code)> done) = 0;
  // The message of the read that last succeeded: its text, or none when it was binary.
  virtual std::optional<std::string> take_message() = 0;
  // Sends one text message; done when it has been written out.
  virtual core::Task<boost::system::error_code> write_text(std::string text) = 0;
};

// Opens a connection to a ws: or wss: URL: the host resolved off the engine thread, its
// addresses tried in order, for wss a TLS handshake under the process-wide configuration with
// the URL's host as server name, then the WebSocket handshake with no headers of our own.
// The error says which step failed.
core::Task<core::Result<std::unique_ptr<WebSocketLink>, std::string>> open_web_socket(AsioScheduler& scheduler,
                                                                                     std::string url);

}  // namespace quelt::host
