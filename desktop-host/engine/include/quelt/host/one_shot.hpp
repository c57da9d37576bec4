#pragma once

// A one-shot channel: one value from a OneShotSender (on the engine thread) to a thread that
// blocks in OneShotReceiver::wait (a thread of the shell's runtime). A sender destroyed
// without sending counts as dropped; a value sent after the receiver went away is destroyed.

#include <condition_variable>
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
    {
      std::lock_guard lock(state->mutex);
      state->value = std::move(value);
      state->done = true;
    }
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
