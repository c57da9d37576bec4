#pragma once

// Exchange: what one request's consumer (a task on some scheduler) and the client's transfer
// thread share. The transfer thread delivers the reply's head, body bytes and the end or the
// failure, then calls notify() once it has done all it can for now (so a small reply wakes the
// consumer once, not once per step); the consumer takes what is there and, while nothing is,
// arms a wake-up. Everything is under one mutex, and the wake-up is called under it too, so
// cancel() guarantees that no wake-up comes afterwards.

#include <quelt/base/result.hpp>
#include <quelt/http/http_error.hpp>
#include <quelt/http/http_request.hpp>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelt::core::detail {

struct ResponseHead {
  std::uint16_t status = 0;
  std::vector<HttpHeader> headers;
  std::string url;
};

class Exchange {
 public:
  enum class Want { Head, Body };
  using BodyPiece = Result<std::optional<std::string>, HttpError>;  // bytes, or none at the end

  // Consumer side.

  // Registers `wake` for the next change that matters for `want`; false, with nothing
  // registered, when that is there already.
  bool arm(Want want, std::function<void()> wake);
  // The head or the failure before it; none while neither has come.
  std::optional<Result<ResponseHead, HttpError>> take_head();
  // Whatever body bytes have come, the end, or the failure; none while waiting. `resume` is
  // set when the transfer was paused for want of room and must go on.
  std::optional<BodyPiece> take_body(bool& resume);
  // The consumer reads the body whole: the transfer is never paused for room again. True when
  // it was paused and must go on.
  bool read_whole();
  // No wake-up comes after this returns. True when the transfer had not ended yet.
  bool cancel();

  // Transfer side.

  void deliver_head(ResponseHead head);
  // False when the consumer has no room for more: the transfer pauses and offers it again later.
  bool offer_body(std::string_view bytes);
  void finish();
  void fail(HttpError error);
  bool cancelled() const;
  // Calls the armed wake-up, if any.
  void notify();

 private:
  bool ready(Want want) const;

  mutable std::mutex mutex_;
  std::function<void()> wake_;
  std::optional<ResponseHead> head_;
  bool head_taken_ = false;
  std::string body_;
  bool finished_ = false;
  std::optional<HttpError> error_;
  bool whole_ = false;
  bool paused_ = false;
  bool cancelled_ = false;
};

}  // namespace quelt::core::detail
