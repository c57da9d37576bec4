#pragma once

// ScriptedTransport: a ServerTransport whose replies the test gives. Every call is logged;
// each kind of call takes its replies in order from its own queue. A reply queued before the
// call is used by it, one queued later goes to the oldest call still waiting. Either way the
// reply arrives on a later turn of the scheduler, as a real server's would, so a call always
// suspends and other tasks can run in between.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <quelt/async/operation.hpp>
#include <quelt/async/scheduler.hpp>
#include <quelt/engine/server_transport.hpp>

namespace quelt::core::testing {

struct TransportCall {
  enum Kind { sync_heads, fetch_after, fetch_before, send_message, send_read_marker };

  Kind kind;
  std::string workspace_id;
  std::string channel_id;
  std::int64_t seq = 0;    // after, before or last read, as the call takes
  std::int64_t limit = 0;  // the fetches'
  std::optional<NewMessageRequest> request;

  bool operator==(const TransportCall&) const = default;
};

// Replies of one kind of call: queued ones, and calls waiting for one.
template <typename T>
class ReplyQueue {
 public:
  void push(T reply) {
    // A call whose task was aborted takes no reply.
    while (!waiting_.empty() && waiting_.front().abandoned()) waiting_.pop_front();
    if (waiting_.empty()) {
      replies_.push_back(std::move(reply));
      return;
    }
    Completion<T> next = std::move(waiting_.front());
    waiting_.pop_front();
    next.complete(std::move(reply));
  }

  Task<T> next(Scheduler& scheduler) {
    Operation<T> reply(scheduler);
    if (replies_.empty()) {
      waiting_.push_back(reply.completion());
    } else {
      scheduler.post([completion = reply.completion(), value = std::move(replies_.front())]() mutable {
        completion.complete(std::move(value));
      });
      replies_.pop_front();
    }
    co_return co_await reply;
  }

  std::size_t waiting() const noexcept {
    std::size_t count = 0;
    for (const Completion<T>& completion : waiting_) {
      if (!completion.abandoned()) ++count;
    }
    return count;
  }

 private:
  std::deque<T> replies_;
  std::deque<Completion<T>> waiting_;
};

class ScriptedTransport final : public ServerTransport {
 public:
  explicit ScriptedTransport(Scheduler& scheduler) : scheduler_(&scheduler) {}

  Task<Result<std::vector<ChannelHead>>> sync_heads() override;
  Task<Result<std::vector<ServerMessage>>> fetch_after(std::string_view workspace_id, std::string_view channel_id,
                                                       std::int64_t after_seq, std::int64_t limit) override;
  Task<Result<std::vector<ServerMessage>>> fetch_before(std::string_view workspace_id, std::string_view channel_id,
                                                        std::int64_t before_seq, std::int64_t limit) override;
  Task<Result<ServerMessage>> send_message(std::string_view workspace_id, std::string_view channel_id,
                                           const NewMessageRequest& request) override;
  Task<Result<void>> send_read_marker(std::string_view workspace_id, std::string_view channel_id,
                                      std::int64_t last_read_seq) override;

  ReplyQueue<Result<std::vector<ChannelHead>>>& heads() noexcept { return heads_; }
  ReplyQueue<Result<std::vector<ServerMessage>>>& pages_after() noexcept { return after_; }
  ReplyQueue<Result<std::vector<ServerMessage>>>& pages_before() noexcept { return before_; }
  ReplyQueue<Result<ServerMessage>>& sends() noexcept { return sends_; }
  ReplyQueue<Result<void>>& read_markers() noexcept { return markers_; }

  const std::vector<TransportCall>& calls() const noexcept { return calls_; }
  std::vector<TransportCall> calls_of(TransportCall::Kind kind) const;

 private:
  Scheduler* scheduler_;
  std::vector<TransportCall> calls_;
  ReplyQueue<Result<std::vector<ChannelHead>>> heads_;
  ReplyQueue<Result<std::vector<ServerMessage>>> after_;
  ReplyQueue<Result<std::vector<ServerMessage>>> before_;
  ReplyQueue<Result<ServerMessage>> sends_;
  ReplyQueue<Result<void>> markers_;
};

}  // namespace quelt::core::testing
