/*
 * Stands in for a server by logging each request and then waiting for a scripted reply. Each kind
 * of request has its own reply source, so a reply pushed for one kind cannot answer another. The
 * log entry is written before the wait, so a call shows up in calls_ even while it has no reply.
 * Resumption goes through the scheduler handed to next.
 */
#include <quelt/testing/scripted_transport.hpp>

namespace quelt::core::testing {

Task<Result<std::vector<ChannelHead>>> ScriptedTransport::sync_heads() {
  // This request has no ids, sequence or limit, so those fields stay empty or 0.
  calls_.push_back(TransportCall{TransportCall::sync_heads, {}, {}, 0, 0, std::nullopt});
  Result<std::vector<ChannelHead>> reply = co_await heads_.next(*scheduler_);
  co_return reply;
}

Task<Result<std::vector<ServerMessage>>> ScriptedTransport::fetch_after(std::string_view workspace_id,
                                                                        std::string_view channel_id,
                                                                        std::int64_t after_seq, std::int64_t limit) {
  // The ids are copied into strings, so the log entry does not depend on the caller's text staying
  // alive.
  calls_.push_back(TransportCall{TransportCall::fetch_after, std::string(workspace_id), std::string(channel_id),
                                 after_seq, limit, std::nullopt});
  Result<std::vector<ServerMessage>> reply = co_await after_.next(*scheduler_);
  co_return reply;
}

Task<Result<std::vector<ServerMessage>>> ScriptedTransport::fetch_before(std::string_view workspace_id,
                                                                         std::string_view channel_id,
                                                                         std::int64_t before_seq, std::int64_t limit) {
  calls_.push_back(TransportCall{TransportCall::fetch_before, std::string(workspace_id), std::string(channel_id),
                                 before_seq, limit, std::nullopt});
  Result<std::vector<ServerMessage>> reply = co_await before_.next(*scheduler_);
  co_return reply;
}

Task<Result<ServerMessage>> ScriptedTransport::send_message(std::string_view workspace_id, std::string_view channel_id,
                                                            const NewMessageRequest& request) {
  // The whole request is kept in the log; the two number fields have no use here and stay 0.
  calls_.push_back(
      TransportCall{TransportCall::send_message, std::string(workspace_id), std::string(channel_id), 0, 0, request});
  Result<ServerMessage> reply = co_await sends_.next(*scheduler_);
  co_return reply;
}

Task<Result<void>> ScriptedTransport::send_read_marker(std::string_view workspace_id, std::string_view channel_id,
                                                       std::int64_t last_read_seq) {
  // The read position goes in the field where the fetches put their boundary seq, and the limit
  // stays 0.
  calls_.push_back(TransportCall{TransportCall::send_read_marker, std::string(workspace_id), std::string(channel_id),
                                 last_read_seq, 0, std::nullopt});
  Result<void> reply = co_await markers_.next(*scheduler_);
  co_return reply;
}

// Returns copies in call order, so calls logged later do not change a result already taken.
std::vector<TransportCall> ScriptedTransport::calls_of(TransportCall::Kind kind) const {
  std::vector<TransportCall> out;
  for (const TransportCall& call : calls_) {
    if (call.kind == kind) out.push_back(call);
  }
  return out;
}

}  // namespace quelt::core::testing
