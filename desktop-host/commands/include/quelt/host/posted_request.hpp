#pragma once

// An engine request posted now and answered later. The command table posts each engine
// request on the main thread in the order the calls arrive, so the engine serves the page's
// requests in the page's order; the answer is handed on when it comes, and no thread waits
// for it.

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include <quelt/host/engine_handle.hpp>

namespace quelt::host {

template <typename Value>
class PostedRequest {
 public:
  // Calls `answered` once with the engine's value or error text, "engine actor is not
  // running" when the request could not be posted (at once, here), "engine actor dropped the
  // reply" when it went unanswered. Never waits: an answer still to come is handed on by the
  // engine thread, so `answered` must be quick and safe there.
  void then(std::function<void(Value)> answered) && {
    if (!answer_) return answered(core::unexpected(std::string("engine actor is not running")));
    std::move(*answer_).then([answered = std::move(answered)](std::optional<Value> value) {
      if (!value) return answered(core::unexpected(std::string("engine actor dropped the reply")));
      answered(std::move(*value));
    });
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
