/*
 * Passes one reply between two threads. The delivering calls record head, bytes and outcome but
 * wake nobody; notify() then fires the armed callback, and the consumer comes back to take what is
 * there. Pausing runs the other way: offer_body() refuses bytes and sets paused_, and take_body()
 * or read_whole() clears it and tells its caller to resume the transfer.
 */
#include "exchange.hpp"

namespace quelt::core::detail {
namespace {

// A consumer reading piece by piece holds at most this much unread before the transfer pauses.
constexpr std::size_t room = 1 << 20;

}  // namespace

bool Exchange::ready(Want want) const {
  if (error_ || cancelled_) return true;
  if (want == Want::Head) return head_.has_value();
  return !body_.empty() || finished_;
}

void Exchange::notify() {
  std::lock_guard lock(mutex_);
  // Emptied before the call, so one arm() gives at most one wake-up. The callback runs with mutex_
  // held and must not call back into this Exchange.
  if (std::function<void()> wake = std::exchange(wake_, nullptr)) wake();
}

bool Exchange::arm(Want want, std::function<void()> wake) {
  std::lock_guard lock(mutex_);
  // Tested under the lock that notify() takes, so no change slips in unseen between the test and
  // the arming.
  if (ready(want)) return false;
  wake_ = std::move(wake);
  return true;
}

std::optional<Result<ResponseHead, HttpError>> Exchange::take_head() {
  std::lock_guard lock(mutex_);
  if (head_ && !head_taken_) {
    head_taken_ = true;
    return Result<ResponseHead, HttpError>(std::move(*head_));
  }
  if (error_) return Result<ResponseHead, HttpError>(unexpected(*error_));
  return std::nullopt;
}

std::optional<Exchange::BodyPiece> Exchange::take_body(bool& resume) {
  std::lock_guard lock(mutex_);
  if (!body_.empty()) {
    resume = std::exchange(paused_, false);
    return BodyPiece(std::optional<std::string>(std::exchange(body_, {})));
  }
  if (error_) return BodyPiece(unexpected(*error_));
  if (finished_) return BodyPiece(std::optional<std::string>());
  return std::nullopt;
}

bool Exchange::read_whole() {
  std::lock_guard lock(mutex_);
  whole_ = true;
  return std::exchange(paused_, false);
}

bool Exchange::cancel() {
  std::lock_guard lock(mutex_);
  cancelled_ = true;
  wake_ = nullptr;
  return !finished_ && !error_;
}

void Exchange::deliver_head(ResponseHead head) {
  std::lock_guard lock(mutex_);
  head_ = std::move(head);
}

bool Exchange::offer_body(std::string_view bytes) {
  std::lock_guard lock(mutex_);
  if (cancelled_) return true;  // dropped; the transfer is being removed
  // Looks at what is unread before appending: with 1,048,575 bytes waiting, a 1,000-byte piece
  // still goes in whole and the next one is refused whole.
  if (!whole_ && body_.size() >= room) {
    paused_ = true;
    return false;
  }
  body_.append(bytes);
  return true;
}

void Exchange::finish() {
  std::lock_guard lock(mutex_);
  finished_ = true;
}

void Exchange::fail(HttpError error) {
  std::lock_guard lock(mutex_);
  error_ = std::move(error);
}

bool Exchange::cancelled() const {
  std::lock_guard lock(mutex_);
  return cancelled_;
}

}  // namespace quelt::core::detail
