#include <quelt/fetch/fetch_transport.hpp>

#include <utility>

#include <quelt/routes/server_routes.hpp>
#include <quelt/js_bridge/js_call.hpp>

extern "C" {
// fetch.js
void quelt_fetch(std::uint32_t call, const char* method, std::size_t method_size, const char* url, std::size_t url_size,
                 const char* token, std::size_t token_size, const char* body, std::size_t body_size, int has_body,
                 int read_body);
}

namespace quelt::core {
namespace {

template <typename T>
Result<T> decoded(Result<T, JsonError> value) {
  if (!value) return fail(CoreError::Transport, value.error().text());
  return std::move(*value);
}

// base + the channel's route + path. The page's URL parser reads "." and ".." as dot segments
// however they are encoded, so such an id would move the request to another endpoint: it is
// refused instead.
Result<std::string> channel_url(std::string_view base, std::string_view workspace_id, std::string_view channel_id,
                                std::string_view path) {
  for (std::string_view id : {workspace_id, channel_id}) {
    if (id == "." || id == "..") {
      return fail(CoreError::Transport, "the id \"" + std::string(id) + "\" is no path segment");
    }
  }
  return std::string(base) + channel_route(workspace_id, channel_id) + std::string(path);
}

Result<std::string> page_url(std::string_view base, std::string_view workspace_id, std::string_view channel_id,
                             std::string_view position_key, std::int64_t position, std::int64_t limit) {
  Result<std::string> url = channel_url(base, workspace_id, channel_id, "/messages?");
  if (url) *url += std::string(position_key) + "=" + std::to_string(position) + "&limit=" + std::to_string(limit);
  return url;
}

}  // namespace

FetchTransport::FetchTransport(std::string base_url, std::string token)
    : base_url_(std::move(base_url)), token_(std::move(token)) {}

void FetchTransport::set_token(std::string_view token) { token_ = std::string(token); }

Task<Result<std::string>> FetchTransport::exchange(std::string method, Result<std::string> url,
                                                   std::optional<std::string> body, bool read_body) {
  if (!url) co_return unexpected(std::move(url).error());
  JsCall call;
  const std::string token = token_;
  const std::string sent = body.value_or(std::string());
  quelt_fetch(call.id(), method.data(), method.size(), url->data(), url->size(), token.data(), token.size(),
              sent.data(), sent.size(), body ? 1 : 0, read_body ? 1 : 0);
  JsReply reply = co_await call;
  if (reply.kind == JsReply::failure) co_return fail(CoreError::Transport, std::move(reply.text));
  const auto status = static_cast<int>(reply.number);
  if (status >= 400 && status <= 599) {
    co_return Unexpected<CoreError>(CoreError::of_status(status, "HTTP status " + std::to_string(status)));
  }
  co_return std::move(reply.text);
}

Task<Result<std::vector<ChannelHead>>> FetchTransport::sync_heads() {
  Result<std::string> body = co_await exchange("GET", base_url_ + "/sync/heads", std::nullopt, true);
  if (!body) co_return unexpected(std::move(body).error());
  co_return decoded(parse_channel_heads(*body));
}

Task<Result<std::vector<ServerMessage>>> FetchTransport::fetch_page(Result<std::string> url) {
  Result<std::string> body = co_await exchange("GET", std::move(url), std::nullopt, true);
  if (!body) co_return unexpected(std::move(body).error());
  co_return decoded(parse_server_messages(*body));
}

Task<Result<std::vector<ServerMessage>>> FetchTransport::fetch_after(std::string_view workspace_id,
                                                                     std::string_view channel_id,
                                                                     std::int64_t after_seq, std::int64_t limit) {
  return fetch_page(page_url(base_url_, workspace_id, channel_id, "after_seq", after_seq, limit));
}

Task<Result<std::vector<ServerMessage>>> FetchTransport::fetch_before(std::string_view workspace_id,
                                                                      std::string_view channel_id,
                                                                      std::int64_t before_seq, std::int64_t limit) {
  return fetch_page(page_url(base_url_, workspace_id, channel_id, "before_seq", before_seq, limit));
}

Task<Result<ServerMessage>> FetchTransport::send_message(std::string_view workspace_id, std::string_view channel_id,
                                                         const NewMessageRequest& request) {
  Result<std::string> body = co_await exchange("POST", channel_url(base_url_, workspace_id, channel_id, "/messages"),
                                               send_message_body(request), true);
  if (!body) co_return unexpected(std::move(body).error());
  co_return decoded(parse_server_message(*body));
}

Task<Result<void>> FetchTransport::send_read_marker(std::string_view workspace_id, std::string_view channel_id,
                                                    std::int64_t last_read_seq) {
  Result<std::string> body = co_await exchange("POST", channel_url(base_url_, workspace_id, channel_id, "/read"),
                                               read_marker_body(last_read_seq), false);
  if (!body) co_return unexpected(std::move(body).error());
  co_return Result<void>();
}

}  // namespace quelt::core
