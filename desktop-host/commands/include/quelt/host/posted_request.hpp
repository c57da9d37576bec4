#pragma once

// An engine request posted now and answered later. The command table posts each engine
// request on the main thread in the order the calls arrive, and only the wait for its answer
// runs as a task, so the engine serves the page's requests in the page's order.

#include <optional>
#include <string>
#include <utility>

#include <quelt/host/engine_handle.hpp>

namespace quelt::host {

template <typename Value>
class PostedRequest {
 public:
  // Blocks until the engine answers: its value or error text, "engine actor is not running"
  // when the request could not be posted, "engine actor dropped the reply" when it went
  // unanswered. For the shell's runtime threads.
  Value wait() {
    if (!answer_) return core::unexpected(std::string("engine actor is not running"));
    std::optional<Value> answered = answer_->wait();
    if (!answered) return core::unexpected(std::string("engine actor dropped the reply"));
    return std::move(*answered);
  }

 private:
  template <typename Request>
  friend auto post_engine_request(const EngineHandle& engine, Request request)
      -> PostedRequest<typename decltype(Request::reply)::value_type>;
  explicit PostedRequest(std::optional<OneShotReceiver<Value>> answer) : answer_(std::move(answer)) {}

  std::optional<OneShotReceiver<Value>> answer_;
};

// Posts the request with a fresh reply; never waits.
template <typename Request>
auto post_engine_request(const EngineHandle& engine, Request request)
    -> PostedRequest<typename decltype(Request::reply)::value_type> {
  using Value = typename decltype(Request::reply)::value_type;
  auto [reply, answer] = one_shot<Value>();
  request.reply = std::move(reply);
  if (!engine.post(EngineCommand(std::move(request)))) return PostedRequest<Value>(std::nullopt);
  return PostedRequest<Value>(std::move(answer));
}

}  // namespace quelt::host
