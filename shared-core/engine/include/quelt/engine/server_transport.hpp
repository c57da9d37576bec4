#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include <quelt/async/task.hpp>
#include <quelt/base/result.hpp>
#include <quelt/engine/core_error.hpp>
#include <quelt/engine/new_message_request.hpp>
#include <quelt/records/channel_head.hpp>
#include <quelt/records/server_message.hpp>

namespace quelt::core {

// The messenger server as the core engine sees it.
//
// Each call gives a lazy Task that does nothing until it is awaited; the texts and records
// passed in must outlive it. Failures complete the task with a CoreError. The workspace id
// chooses the channel's route; an empty one marks a direct conversation. A transport hands
// over what the server sent: it never sorts, filters, pages or retries.
class ServerTransport {
 public:
  virtual ~ServerTransport() = default;

  // One head per channel the user can see, in the server's order.
  virtual Task<Result<std::vector<ChannelHead>>> sync_heads() = 0;
  // The channel's messages above after_seq, at most limit of them, in the reply's order.
  virtual Task<Result<std::vector<ServerMessage>>> fetch_after(std::string_view workspace_id,
                                                               std::string_view channel_id, std::int64_t after_seq,
                                                               std::int64_t limit) = 0;
  // The channel's messages below before_seq, at most limit of them, in the reply's order.
  virtual Task<Result<std::vector<ServerMessage>>> fetch_before(std::string_view workspace_id,
                                                                std::string_view channel_id, std::int64_t before_seq,
                                                                std::int64_t limit) = 0;
  // The message as the server stored it.
  virtual Task<Result<ServerMessage>> send_message(std::string_view workspace_id, std::string_view channel_id,
                                                   const NewMessageRequest& request) = 0;
  virtual Task<Result<void>> send_read_marker(std::string_view workspace_id, std::string_view channel_id,
                                              std::int64_t last_read_seq) = 0;
};

}  // namespace quelt::core
