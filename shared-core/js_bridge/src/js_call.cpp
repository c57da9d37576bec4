/*
 * Ties each JsCall to its reply through one table. The constructor files the operation's
 * completion under a fresh id; quelt_js_reply takes it out by that id, completes it and drains the
 * scheduler, so that the awaiting task goes on before the browser's callback returns, unless a
 * drain is already running.
 */
#include <quelt/js_bridge/js_call.hpp>

#include <unordered_map>

#include <emscripten/emscripten.h>

#include <quelt/js_bridge/js_scheduler.hpp>

extern "C" {
// bridge.js: drops a handle's object from the table.
void quelt_js_release(std::uint32_t handle);
}

namespace quelt::core {
namespace {

struct PendingCalls {
  std::uint32_t next_id = 1;
  std::unordered_map<std::uint32_t, Completion<JsReply>> waiting;
};

PendingCalls& pending_calls() {
  static PendingCalls calls;
  return calls;
}

}  // namespace

JsCall::JsCall() : operation_(js_scheduler()), id_(pending_calls().next_id++) {
  pending_calls().waiting.emplace(id_, operation_.completion());
}

JsHandle& JsHandle::operator=(JsHandle&& other) noexcept {
  if (this != &other) {
    if (id_ != 0) quelt_js_release(id_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

JsHandle::~JsHandle() {
  if (id_ != 0) quelt_js_release(id_);
}

}  // namespace quelt::core

extern "C" {

// The one way a JavaScript call answers. The text is copied; the caller frees its buffer.
EMSCRIPTEN_KEEPALIVE void quelt_js_reply(std::uint32_t call, int kind, const char* text, std::size_t size,
                                         double number) {
  using quelt::core::JsReply;
  auto& waiting = quelt::core::pending_calls().waiting;
  auto found = waiting.find(call);
  if (found == waiting.end()) return;
  // The entry is removed before any task resumes: resumed code may make new JsCalls, and their
  // emplace can rehash the map and invalidate the iterator.
  quelt::core::Completion<JsReply> completion = std::move(found->second);
  waiting.erase(found);
  completion.complete(JsReply{static_cast<JsReply::Kind>(kind), std::string(text, size), number});
  quelt::core::js_scheduler().drain();
}
}
