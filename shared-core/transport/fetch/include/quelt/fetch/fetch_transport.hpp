#pragma once

// FetchTransport: the ServerTransport of the browser build, over the page's fetch, with the
// routes and bodies of the desktop's transport (quelt/routes/server_routes.hpp). The base URL
// prefixes every request as it is; "" makes requests relative to the page's own address.
//
// Every failure is a CoreError::Transport: fetch's own error as the browser renders it, a
// status of 400 to 599 as "HTTP status <code>" (also for the read marker, whose body is never
// read), or the JSON reader's message for a body that is not the expected JSON. An id "." or
// ".." is refused before anything is sent: the page's URL parser would read it as a dot segment
// however it is encoded.
//
// Runs on the page's thread only; calls may overlap.

#include <optional>
#include <string>
#include <string_view>

#include <quelt/engine/server_transport.hpp>

namespace quelt::core {

class FetchTransport final : public ServerTransport {
 public:
  FetchTransport(std::string base_url, std::string token);

  // Requests that start later carry the new token; those already sent keep theirs.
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
  // One request with the token as it is now; gives the body (when `read_body`) of a reply
  // whose status passed.
  Task<Result<std::string>> exchange(std::string method, Result<std::string> url, std::optional<std::string> body,
                                     bool read_body);
  Task<Result<std::vector<ServerMessage>>> fetch_page(Result<std::string> url);

  std::string base_url_;
  std::string token_;
};

}  // namespace quelt::core
