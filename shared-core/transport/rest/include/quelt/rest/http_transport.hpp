#pragma once

// HttpTransport: the ServerTransport of the desktop program, over the server's REST API with
// the user's token as a bearer credential. Every failure is a CoreError::Transport whose text
// is the HTTP client's one-line description. A reply body larger than the limit (by its
// Content-Length or as it arrives) fails as a body error, and its transfer stops; so does a
// request whose reply has not ended within the total limit, however steadily its bytes move.

#include <quelt/async/scheduler.hpp>
#include <quelt/engine/server_transport.hpp>
#include <quelt/http/http_client.hpp>

#include <chrono>
#include <cstddef>
#include <shared_mutex>
#include <string>
#include <string_view>

namespace quelt::core {

struct HttpTransportLimits {
  std::size_t max_reply = 64 << 20;
  std::chrono::milliseconds total{120000};  // from the request's start to the end of its reply
};

class HttpTransport final : public ServerTransport {
 public:
  // `base_url` prefixes every request as it is (a trailing "/" stays). Replies resume the
  // operations through `scheduler`, which must outlive the transport.
  HttpTransport(std::string base_url, HttpClient client, std::string token, Scheduler& scheduler,
                HttpTransportLimits limits = {});

  // Requests that start later carry the new token; those under way keep the one they copied.
  void set_token(std::string_view token);

  Task<Result<std::vector<ChannelHead>>> sync_heads() override;
  Task<Result<std::vector<ServerMessage>>> fetch_after(std::string_view workspace_id, std::string_view channel_id,
                                                       std::int64_t after_seq, std::int64_t limit) override;
  Task<Result<std::vector<ServerMessage>>> fetch_before(std::string_view workspace_id, std::string_view channel_id,
                                                        std::int64_t before_seq, std::int64_t limit) override;
  Task<Result<ServerMessage>> send_message(std::string_view workspace_id, std::string_view channel_id,
                                           const NewMessageRequest& request) override;
  Task<Result<void>> send_read_marker(std::string_view workspace_id, std::string_view channel_id,
                                      std::int64_t last_read_seq) override;

 private:
  // A request carrying the bearer token as it is now.
  HttpRequest authorized(std::string method, std::string url) const;
  // Sends the request; a status of 400 to 599 fails.
  Task<Result<HttpResponse>> exchange(HttpRequest request);
  // The whole reply body of a successful exchange, within the size limit.
  Task<Result<std::string>> body_of(HttpRequest request);
  Task<Result<std::vector<ServerMessage>>> fetch_page(std::string_view workspace_id, std::string_view channel_id,
                                                      std::string_view position_key, std::int64_t position,
                                                      std::int64_t limit);
  std::string token() const;

  std::string base_url_;
  HttpClient client_;
  mutable std::shared_mutex token_mutex_;
  std::string token_;
  Scheduler* scheduler_;
  HttpTransportLimits limits_;
};

}  // namespace quelt::core
