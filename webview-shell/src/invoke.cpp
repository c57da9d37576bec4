/*
 * Makes sure a command gets one reply: a responder holds its sink until it answers, and a null
 * sink means it has answered or been moved from. One dropped with its sink still set rejects the
 * call, so the caller is not left waiting.
 */
#include <webview_shell/invoke.hpp>

#include <utility>

namespace webview_shell {

InvokeResponder::InvokeResponder(std::string command, Sink sink)
    : command_(std::move(command)), sink_(std::move(sink)) {}

// Setting the source's sink to null keeps its destructor from sending a second reply.
InvokeResponder::InvokeResponder(InvokeResponder&& other) noexcept
    : command_(std::move(other.command_)), sink_(std::exchange(other.sink_, nullptr)) {}

InvokeResponder& InvokeResponder::operator=(InvokeResponder&& other) noexcept {
  if (this != &other) {
    if (sink_) answer(false, "Command " + command_ + " ended without a reply");
    command_ = std::move(other.command_);
    sink_ = std::exchange(other.sink_, nullptr);
  }
  return *this;
}

InvokeResponder::~InvokeResponder() {
  if (sink_) answer(false, "Command " + command_ + " ended without a reply");
}

void InvokeResponder::resolve(std::string json) { answer(true, std::move(json)); }

void InvokeResponder::reject(std::string text) { answer(false, std::move(text)); }

void InvokeResponder::answer(bool ok, std::string text) {
  // The sink is taken out before it runs, so a repeated resolve or reject does nothing.
  auto sink = std::exchange(sink_, nullptr);
  if (sink) sink(ok, std::move(text));
}

}  // namespace webview_shell
