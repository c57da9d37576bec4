/*
 * Turns each engine operation into a request and its reply into engine types or a CoreError. An
 * operation builds its request with authorized(), which copies the token and sets the total limit;
 * body_of() hands it to exchange(), which sends it and sorts out error statuses, and then gathers
 * the body piece by piece up to the size limit. The JSON parsers see only a finished body, and the
 * read marker stops after exchange(). The token is the one member assigned after construction, so
 * it alone has a mutex.
 */
#include <quelt/rest/http_transport.hpp>

#include <quelt/routes/server_routes.hpp>

#include <charconv>
#include <cstdint>
#include <mutex>

namespace quelt::core {
namespace {

Unexpected<CoreError> transport_error(const HttpError& error) { return fail(CoreError::Transport, error.text()); }

// The reader's own description is not passed on: a reply that does not decode is one kind of
// transport failure.
template <typename T, typename E>
Result<T> decoded(Result<T, E> value) {
  if (!value) return transport_error(HttpError(HttpError::Decode));
  return std::move(*value);
}

// A Content-Length that is a number above `limit`. One that is no number is left to the client,
// which fails the transfer.
bool declares_more_than(const HttpResponse& response, std::size_t limit) {
  for (const HttpHeader& header : response.headers()) {
    // The match is exact, so it relies on header names being in lower case.
    if (header.name != "content-length") continue;
    std::uint64_t length = 0;
    const char* end = header.value.data() + header.value.size();
    auto [stop, fault] = std::from_chars(header.value.data(), end, length);
    // A length past 64 bits is above any limit and counts as too large; "12x" leaves stop short of
    // end and does not count. With a limit of 1024, "1024" passes and "1025" is refused.
    if (fault == std::errc::result_out_of_range || (fault == std::errc() && stop == end && length > limit)) return true;
  }
  return false;
}

}  // namespace

HttpTransport::HttpTransport(std::string base_url, HttpClient client, std::string token, Scheduler& scheduler,
                             HttpTransportLimits limits)
    : base_url_(std::move(base_url)),
      client_(std::move(client)),
      token_(std::move(token)),
      scheduler_(&scheduler),
      limits_(limits) {}

void HttpTransport::set_token(std::string_view token) {
  // The copy is made before the lock is taken. After the swap it holds the old token, which is
  // freed once the lock is released, since locals go in reverse order. Readers thus wait for the
  // swap alone.
  std::string copy(token);
  std::unique_lock lock(token_mutex_);
  token_.swap(copy);
}

// Returns a copy made under the shared lock, since set_token() could change a referenced string
// while a request is being built.
std::string HttpTransport::token() const {
  std::shared_lock lock(token_mutex_);
  return token_;
}

HttpRequest HttpTransport::authorized(std::string method, std::string url) const {
  HttpRequest request(std::move(method), std::move(url));
  request.bearer_auth(token());
  request.total_timeout(limits_.total);
  // What the engine sends is meant for its server alone, also when a redirect points elsewhere.
  request.origin_bound();
  return request;
}

Task<Result<HttpResponse>> HttpTransport::exchange(HttpRequest request) {
  auto response = co_await client_.send(std::move(request), *scheduler_);
  if (!response) co_return transport_error(response.error());
  // Only an error status fails here. A 204 or 304 goes through, and fails later if the operation
  // needs JSON from its empty body.
  if (auto status = response->error_for_status(); !status) {
    // The number goes into the error beside the text, so that a refusal for good, such as 404, can
    // be told from one worth another try, such as 503.
    co_return Unexpected<CoreError>(CoreError::of_status(response->status(), status.error().text()));
  }
  co_return std::move(*response);
}

Task<Result<std::string>> HttpTransport::body_of(HttpRequest request) {
  auto response = co_await exchange(std::move(request));
  if (!response) co_return unexpected(std::move(response).error());
  // Too large a reply ends when the response goes, which stops its transfer.
  if (declares_more_than(*response, limits_.max_reply)) co_return transport_error(HttpError(HttpError::Body));
  std::string body;
  for (;;) {
    auto piece = co_await response->chunk();
    if (!piece) co_return transport_error(piece.error());
    if (!*piece) co_return body;
    // body never exceeds max_reply, so the subtraction cannot wrap. With a limit of 1024 and 1000
    // bytes held, a piece of 24 fits and one of 25 fails before it is appended.
    if ((*piece)->size() > limits_.max_reply - body.size()) co_return transport_error(HttpError(HttpError::Body));
    body += **piece;
  }
}

Task<Result<std::vector<ChannelHead>>> HttpTransport::sync_heads() {
  auto body = co_await body_of(authorized("GET", base_url_ + "/sync/heads"));
  if (!body) co_return unexpected(std::move(body).error());
  co_return decoded(parse_channel_heads(*body));
}

Task<Result<std::vector<ServerMessage>>> HttpTransport::fetch_page(std::string_view workspace_id,
                                                                   std::string_view channel_id,
                                                                   std::string_view position_key, std::int64_t position,
                                                                   std::int64_t limit) {
  // The ids are views and are read here, before the first co_await, so the caller's strings must
  // last until then.
  HttpRequest request = authorized("GET", base_url_ + channel_route(workspace_id, channel_id) + "/messages");
  request.query(position_key, std::to_string(position)).query("limit", std::to_string(limit));
  auto body = co_await body_of(std::move(request));
  if (!body) co_return unexpected(std::move(body).error());
  co_return decoded(parse_server_messages(*body));
}

Task<Result<std::vector<ServerMessage>>> HttpTransport::fetch_after(std::string_view workspace_id,
                                                                    std::string_view channel_id, std::int64_t after_seq,
                                                                    std::int64_t limit) {
  return fetch_page(workspace_id, channel_id, "after_seq", after_seq, limit);
}

Task<Result<std::vector<ServerMessage>>> HttpTransport::fetch_before(std::string_view workspace_id,
                                                                     std::string_view channel_id,
                                                                     std::int64_t before_seq, std::int64_t limit) {
  return fetch_page(workspace_id, channel_id, "before_seq", before_seq, limit);
}

Task<Result<ServerMessage>> HttpTransport::send_message(std::string_view workspace_id, std::string_view channel_id,
                                                        const NewMessageRequest& request) {
  HttpRequest post = authorized("POST", base_url_ + channel_route(workspace_id, channel_id) + "/messages");
  post.json(send_message_body(request));
  auto body = co_await body_of(std::move(post));
  if (!body) co_return unexpected(std::move(body).error());
  co_return decoded(parse_server_message(*body));
}

Task<Result<void>> HttpTransport::send_read_marker(std::string_view workspace_id, std::string_view channel_id,
                                                   std::int64_t last_read_seq) {
  HttpRequest post = authorized("POST", base_url_ + channel_route(workspace_id, channel_id) + "/read");
  post.json(read_marker_body(last_read_seq));
  // The reply's body is not read.
  auto response = co_await exchange(std::move(post));
  if (!response) co_return unexpected(std::move(response).error());
  co_return Result<void>();
}

}  // namespace quelt::core
