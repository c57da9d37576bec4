#include "web_socket_link.hpp"

#include <quelt/host/asio_operation.hpp>
#include <quelt/host/tls_client_config.hpp>

#include <openssl/ssl.h>
#include <boost/asio/buffer.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/consign.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/scheme.hpp>

#include <memory>
#include <utility>

namespace quelt::host {

namespace {

namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;
using boost::system::error_code;
using Tcp = asio::ip::tcp;
using Opened = core::Result<std::unique_ptr<WebSocketLink>, std::string>;

Opened failed(std::string step, const error_code& error) { return core::unexpected(step + ": " + error.message()); }

template <typename Stream>
class BeastLink final : public WebSocketLink {
 public:
  template <typename... Layers>
  explicit BeastLink(AsioScheduler& scheduler, Layers&&... layers)
      : scheduler_(&scheduler), stream_(std::make_shared<websocket::stream<Stream>>(std::forward<Layers>(layers)...)) {}

  // Shared, so that an operation that outlives its task holds the stream it runs on.
  const std::shared_ptr<websocket::stream<Stream>>& stream() const { return stream_; }

  void start_read(std::function<void(error_code)> done) override {
    // The handler holds the buffer, so a read that outlives the link writes into live memory.
    stream_->async_read(*buffer_,
                        [buffer = buffer_, done = std::move(done)](error_code error, std::size_t) { done(error); });
  }

  std::optional<std::string> take_message() override {
    std::optional<std::string> text;
    if (stream_->got_text()) text = boost::beast::buffers_to_string(buffer_->data());
    buffer_->consume(buffer_->size());
    return text;
  }

  core::Task<error_code> write_text(std::string text) override {
    stream_->text(true);
    AsioOutcome<std::size_t> written = co_await stream_->async_write(asio::buffer(text), use_operation(*scheduler_));
    co_return written.error;
  }

 private:
  AsioScheduler* scheduler_;
  std::shared_ptr<boost::beast::flat_buffer> buffer_ = std::make_shared<boost::beast::flat_buffer>();
  std::shared_ptr<websocket::stream<Stream>> stream_;
};

// Closes the stream's socket when the opening ends, however it ends, unless it is kept: a
// moved-from one is closed already, a stream still connecting or shaking hands has its
// operation cancelled.
template <typename Stream>
class ClosedOnExit {
 public:
  explicit ClosedOnExit(std::shared_ptr<Stream> stream) : stream_(std::move(stream)) {}
  ClosedOnExit(const ClosedOnExit&) = delete;
  ClosedOnExit& operator=(const ClosedOnExit&) = delete;
  ~ClosedOnExit() {
    if (!stream_) return;
    error_code ignored;
    boost::beast::get_lowest_layer(*stream_).close(ignored);
  }
  // The stream opened: it stays as it is.
  void keep() { stream_.reset(); }

 private:
  std::shared_ptr<Stream> stream_;
};

// The Host header is the URL's authority as written; the target is its path and query. The
// handshake holds its stream as the connect and the TLS handshake do.
template <typename Stream>
core::Task<Opened> handshake(AsioScheduler& scheduler, std::unique_ptr<BeastLink<Stream>> link, std::string authority,
                             std::string target) {
  const std::shared_ptr<websocket::stream<Stream>> stream = link->stream();
  ClosedOnExit<websocket::stream<Stream>> shaking(stream);
  error_code refused =
      co_await stream->async_handshake(authority, target, asio::consign(use_operation(scheduler), stream));
  if (refused) co_return failed("WebSocket handshake", refused);
  shaking.keep();
  co_return Opened(std::move(link));
}

}  // namespace

core::Task<Opened> open_web_socket(AsioScheduler& scheduler, std::string url) {
  boost::system::result<boost::urls::url_view> parsed = boost::urls::parse_uri(url);
  if (!parsed) co_return core::unexpected(std::string("not a URL"));
  const bool secure = parsed->scheme_id() == boost::urls::scheme::wss;
  if (!secure && parsed->scheme_id() != boost::urls::scheme::ws) co_return core::unexpected(std::string("not a ws: or wss: URL"));
  if (parsed->encoded_host().empty()) co_return core::unexpected(std::string("no host in the URL"));
  const std::string host = parsed->host_address();
  const std::string port = parsed->port().empty() ? (secure ? "443" : "80") : std::string(parsed->port());
  const std::string authority(parsed->encoded_host_and_port());
  std::string target(parsed->encoded_target());
  if (!target.starts_with('/')) target.insert(0, 1, '/');

  // The resolver does its blocking lookup on a thread of its own.
  Tcp::resolver resolver(scheduler.context());
  AsioOutcome<Tcp::resolver::results_type> resolved =
      co_await resolver.async_resolve(host, port, use_operation(scheduler));
  if (resolved.error) co_return failed("resolve " + host, resolved.error);
  if (resolved.value.empty()) co_return core::unexpected(std::string("could not resolve to any address"));
  // The connect and the TLS handshake hold their stream until they complete, and an abort
  // closes it: the operations then end on a stream that is still there.
  auto socket = std::make_shared<Tcp::socket>(scheduler.context());
  const ClosedOnExit<Tcp::socket> connecting(socket);
  AsioOutcome<Tcp::endpoint> connected =
      co_await asio::async_connect(*socket, resolved.value, asio::consign(use_operation(scheduler), socket));
  if (connected.error) co_return failed("connect", connected.error);

  if (!secure) {
    co_return co_await handshake(scheduler, std::make_unique<BeastLink<Tcp::socket>>(scheduler, std::move(*socket)),
                                 authority, target);
  }
  const core::TlsClientContext& tls = tls_client_config();
  SSL* session = SSL_new(tls.native());
  if (!session) co_return core::unexpected(std::string("TLS: no session"));
  // The stream owns the session from here on.
  auto secured = std::make_shared<asio::ssl::stream<Tcp::socket>>(std::move(*socket), session);
  const ClosedOnExit<asio::ssl::stream<Tcp::socket>> securing(secured);
  core::Result<void, std::string> prepared = tls.prepare(session, host);
  if (!prepared) co_return core::unexpected("TLS: " + prepared.error());
  error_code refused = co_await secured->async_handshake(asio::ssl::stream_base::client,
                                                         asio::consign(use_operation(scheduler), secured));
  if (refused) co_return failed("TLS handshake", refused);
  co_return co_await handshake(
      scheduler, std::make_unique<BeastLink<asio::ssl::stream<Tcp::socket>>>(scheduler, std::move(*secured)), authority,
      target);
}

}  // namespace quelt::host
