#pragma once

// Calls into the page's JavaScript that finish later (IndexedDB requests, fetch). The C++ side
// makes a JsCall, passes its id to the JavaScript import that starts the work and awaits it;
// the JavaScript side answers once through quelt_js_reply (bridge.js `reply`), possibly before
// the import returns. A reply for a call whose awaiting task has gone is dropped.
//
// JavaScript objects that outlive one call (a database, a transaction) stay in bridge.js's
// table of handles; a JsHandle releases its entry when it goes.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <quelt/async/operation.hpp>

namespace quelt::core {

struct JsReply {
  enum Kind { value, absent, failure };
  Kind kind = absent;
  std::string text;   // the value's text, or the failure's description
  double number = 0;  // the value's number (a handle, an HTTP status)
};

class JsCall {
 public:
  JsCall();
  JsCall(const JsCall&) = delete;
  JsCall& operator=(const JsCall&) = delete;

  std::uint32_t id() const noexcept { return id_; }
  Operation<JsReply>::Awaiter operator co_await() const { return operation_.operator co_await(); }

 private:
  Operation<JsReply> operation_;
  std::uint32_t id_;
};

class JsHandle {
 public:
  JsHandle() = default;
  explicit JsHandle(std::uint32_t id) noexcept : id_(id) {}
  JsHandle(JsHandle&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
  JsHandle& operator=(JsHandle&& other) noexcept;
  JsHandle(const JsHandle&) = delete;
  JsHandle& operator=(const JsHandle&) = delete;
  ~JsHandle();

  std::uint32_t id() const noexcept { return id_; }

 private:
  std::uint32_t id_ = 0;
};

}  // namespace quelt::core
