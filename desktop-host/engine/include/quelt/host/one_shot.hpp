#pragma once

// A one-shot channel: one value from a OneShotSender (on the engine thread) to its receiver,
// which either hands it to a continuation (`then`: nothing waits, the continuation runs on the
// thread that settles) or blocks for it (`wait`, for threads that may block: tests, the exit).
// A sender destroyed without sending counts as dropped; a value sent after the receiver went
// away is destroyed.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace quelt::host {

template <typename T>
class OneShotSender;
template <typename T>
class OneShotReceiver;

namespace detail {

template <typename T>
struct OneShotState {
  std::mutex mutex;
  std::condition_variable settled;
  std::optional<T> value;
  bool done = false;  // sent or dropped
  // Set by OneShotReceiver::then while nothing has settled yet.
  std::function<void(std::optional<T>)> continuation;
};

}  // namespace detail

template <typename T>
std::pair<OneShotSender<T>, OneShotReceiver<T>> one_shot();

template <typename T>
class OneShotSender {
 public:
  using value_type = T;

  OneShotSender() = default;
  OneShotSender(OneShotSender&& other) noexcept : state_(std::move(other.state_)) {}
  OneShotSender& operator=(OneShotSender&& other) noexcept {
    OneShotSender old(std::move(*this));
    state_ = std::move(other.state_);
    return *this;
  }
  OneShotSender(const OneShotSender&) = delete;
  OneShotSender& operator=(const OneShotSender&) = delete;
  ~OneShotSender() { settle(std::nullopt); }

  // Any thread, once; later sends do nothing.
  void send(T value) { settle(std::optional<T>(std::move(value))); }

 private:
  friend std::pair<OneShotSender<T>, OneShotReceiver<T>> one_shot<T>();
  explicit OneShotSender(std::shared_ptr<detail::OneShotState<T>> state) : state_(std::move(state)) {}

  void settle(std::optional<T> value) {
    std::shared_ptr<detail::OneShotState<T>> state = std::move(state_);
    if (!state) return;
    std::function<void(std::optional<T>)> continuation;
    {
      std::lock_guard lock(state->mutex);
      state->done = true;
      continuation = std::move(state->continuation);
      if (!continuation) state->value = std::move(value);
    }
    // Outside the lock: the continuation may take as long as it likes.
    if (continuation) return continuation(std::move(value));
    state->settled.notify_all();
  }

  std::shared_ptr<detail::OneShotState<T>> state_;
};

template <typename T>
class OneShotReceiver {
 public:
  OneShotReceiver(OneShotReceiver&&) noexcept = default;
  OneShotReceiver& operator=(OneShotReceiver&&) noexcept = default;
  OneShotReceiver(const OneShotReceiver&) = delete;
  OneShotReceiver& operator=(const OneShotReceiver&) = delete;

  // Blocks until the value comes (given) or the sender is dropped (none).
  std::optional<T> wait() {
    std::unique_lock lock(state_->mutex);
    state_->settled.wait(lock, [&] { return state_->done; });
    return std::move(state_->value);
  }
  // Blocks until the value comes or the sender is dropped, at most for `limit`: whether it
  // settled (wait then gives the outcome at once).
  bool wait_for(std::chrono::steady_clock::duration limit) {
    std::unique_lock lock(state_->mutex);
    return state_->settled.wait_for(lock, limit, [&] { return state_->done; });
  }
  // Hands the value (or none, when dropped) to `continuation` without waiting: at once when it
  // has settled already, otherwise on the settling thread when it does. Instead of wait.
  void then(std::function<void(std::optional<T>)> continuation) && {
    std::unique_lock lock(state_->mutex);
    if (!state_->done) {
      state_->continuation = std::move(continuation);
      return;
    }
    std::optional<T> value = std::move(state_->value);
    lock.unlock();
    continuation(std::move(value));
  }

 private:
  friend std::pair<OneShotSender<T>, OneShotReceiver<T>> one_shot<T>();
  explicit OneShotReceiver(std::shared_ptr<detail::OneShotState<T>> state) : state_(std::move(state)) {}

  std::shared_ptr<detail::OneShotState<T>> state_;
};

template <typename T>
std::pair<OneShotSender<T>, OneShotReceiver<T>> one_shot() {
  auto state = std::make_shared<detail::OneShotState<T>>();
  return {OneShotSender<T>(state), OneShotReceiver<T>(state)};
}

}  // namespace quelt::host
