/*
 * Holds a blocking WebSocket connection and records the wall-clock time at which each message
 * frame is read from it. Connecting and subscribing happen on the caller's thread; only then does
 * the constructor start the reader thread, so the two never read the stream at once. The reader
 * fills a map from message id to time, which callers query under the same mutex. Destruction shuts
 * the socket down first and then joins the reader.
 */
#include "reference_socket.hpp"

#include <sys/socket.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include "wall_clock.hpp"

namespace quelt::host::bench {

namespace websocket = boost::beast::websocket;
using boost::asio::ip::tcp;

// The stream is built on the io_context, so io must stay declared first: it is then made before
// the stream and destroyed after it.
struct ReferenceSocket::Connection {
  boost::asio::io_context io;
  websocket::stream<tcp::socket> stream{io};
};

namespace {

std::string failure(std::string_view step, const boost::system::error_code& error) {
  return "reference socket: " + std::string(step) + ": " + error.message();
}

}  // namespace

core::Result<std::unique_ptr<ReferenceSocket>, std::string> ReferenceSocket::open(const std::string& server_url,
                                                                                  const std::string& token,
                                                                                  const std::string& channel_id) {
  constexpr std::string_view scheme = "http://";
  // The last colon must be the one before the port. For localhost with port 8080 it stands at 16,
  // so the host is the 9 characters from 7 on. Without a port the scheme's own colon at 4 is
  // found, which is below 7 and refused.
  const std::size_t colon = server_url.rfind(':');
  if (!server_url.starts_with(scheme) || colon < scheme.size()) {
    return core::unexpected("reference socket: not a plain http URL: " + server_url);
  }
  const std::string host = server_url.substr(scheme.size(), colon - scheme.size());
  const std::string port = server_url.substr(colon + 1);

  auto connection = std::make_unique<Connection>();
  boost::system::error_code error;
  tcp::resolver resolver(connection->io);
  const auto endpoints = resolver.resolve(host, port, error);
  if (error) return core::unexpected(failure("resolve", error));
  boost::asio::connect(connection->stream.next_layer(), endpoints, error);
  if (error) return core::unexpected(failure("connect", error));
  connection->stream.handshake(host + ":" + port, "/ws?token=" + token, error);
  if (error) return core::unexpected(failure("handshake", error));

  // The server acknowledges no subscription but answers frames in order: the error answer to
  // the empty frame after it shows that the subscription was taken.
  const std::string subscribe = nlohmann::json{{"type", "subscribe"}, {"channel_id", channel_id}}.dump();
  connection->stream.write(boost::asio::buffer(subscribe), error);
  if (!error) connection->stream.write(boost::asio::buffer(std::string_view("{}")), error);
  if (error) return core::unexpected(failure("subscribe", error));
  // Message frames that come before the error answer are read here and dropped, so they get no
  // arrival time.
  for (;;) {
    boost::beast::flat_buffer buffer;
    connection->stream.read(buffer, error);
    if (error) return core::unexpected(failure("read", error));
    const nlohmann::json frame = nlohmann::json::parse(boost::beast::buffers_to_string(buffer.data()), nullptr, false);
    if (frame.is_object() && frame.value("type", "") == "error") break;
  }
  // The constructor is private, which std::make_unique could not call.
  return std::unique_ptr<ReferenceSocket>(new ReferenceSocket(std::move(connection)));
}

// The thread uses the other members at once; reader_ is declared last in the class so that they
// all exist before it starts.
ReferenceSocket::ReferenceSocket(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)), reader_([this] { read_frames(); }) {}

ReferenceSocket::~ReferenceSocket() {
  // Ends the reader's blocking read from this thread: shutdown() is safe beside a read.
  ::shutdown(connection_->stream.next_layer().native_handle(), SHUT_RDWR);
  // The reader must have returned before the mutex and the map are destroyed, and destroying a
  // thread that is still joinable would end the process.
  reader_.join();
}

// An empty result means that no such frame has been read so far; a later call may still find it.
std::optional<double> ReferenceSocket::arrival(const std::string& message_id) const {
  std::lock_guard lock(mutex_);
  const auto found = arrivals_.find(message_id);
  if (found == arrivals_.end()) return std::nullopt;
  return found->second;
}

void ReferenceSocket::read_frames() {
  for (;;) {
    boost::beast::flat_buffer buffer;
    boost::system::error_code error;
    connection_->stream.read(buffer, error);
    // Taken before the parsing and the wait for the lock, so neither adds to the arrival time.
    const double at = wall_clock_ms();
    if (error) return;
    const nlohmann::json frame = nlohmann::json::parse(boost::beast::buffers_to_string(buffer.data()), nullptr, false);
    if (!frame.is_object() || frame.value("type", "") != "message") continue;
    std::lock_guard lock(mutex_);
    // emplace keeps the existing entry, so a repeated id retains its first arrival.
    arrivals_.emplace(frame.value("id", ""), at);
  }
}

}  // namespace quelt::host::bench
