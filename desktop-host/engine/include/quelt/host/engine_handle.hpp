#pragma once

// EngineHandle: the sending side of the engine thread's command queue. Copies feed the same
// thread; any thread may post and posting never waits. Commands are taken one at a time in
// the order they arrived (quelt/host/engine_thread.hpp).

#include <quelt/host/channel.hpp>
#include <quelt/host/engine_command.hpp>
#include <quelt/host/one_shot.hpp>

#include <optional>
#include <string>
#include <utility>

namespace quelt::host {

class EngineHandle {
 public:
  explicit EngineHandle(Sender<EngineCommand> sender) : sender_(std::move(sender)) {}

  // False when the engine thread has ended; the command and its reply are then destroyed.
  bool post(EngineCommand command) const { return sender_.send(std::move(command)); }
  bool running() const { return sender_.receiving(); }

 private:
  Sender<EngineCommand> sender_;
};

// Posts the request with a fresh reply and blocks until it is answered: the engine's value or
// error text, "engine actor is not running" when it cannot be posted, "engine actor dropped
// the reply" when the reply goes unanswered. For threads that may block (tests), never the
// engine thread nor the shell's runtime, which hand the answer on instead (OneShotReceiver::then).
template <typename Request>
auto engine_request(const EngineHandle& engine, Request request) -> typename decltype(Request::reply)::value_type {
  using Value = typename decltype(Request::reply)::value_type;
  auto [reply, answer] = one_shot<Value>();
  request.reply = std::move(reply);
  if (!engine.post(EngineCommand(std::move(request)))) return core::unexpected(std::string("engine actor is not running"));
  std::optional<Value> answered = answer.wait();
  if (!answered) return core::unexpected(std::string("engine actor dropped the reply"));
  return std::move(*answered);
}

}  // namespace quelt::host
