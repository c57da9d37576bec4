#pragma once

// Watch<T>: one value that is replaced as a whole, and receivers that wake at each
// replacement. Readers copy the latest value at any time; a receiver that waits is woken
// once however many replacements happened before it got to run, and sees the latest one.
// When the Watch goes away its waiting receivers wake with "closed".
//
// Wake-ups are posted on the scheduler each receiver gave when it subscribed, so a
// publication never runs a receiver's task inside the publishing step.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <quelt/async/scheduler.hpp>
#include <quelt/base/coroutine.hpp>

namespace quelt::core {

template <typename T>
class WatchReceiver;

namespace detail {

struct WatchWaiter {
  coro::coroutine_handle<> handle;
  Scheduler* scheduler = nullptr;
};

template <typename T>
struct WatchState {
  explicit WatchState(T initial) : value(std::move(initial)) {}

  void wake_all() {
    for (std::shared_ptr<WatchWaiter>& waiter : waiters) {
      Scheduler* scheduler = waiter->scheduler;
      scheduler->post([waiter = std::move(waiter)] {
        if (coro::coroutine_handle<> handle = std::exchange(waiter->handle, {})) handle.resume();
      });
    }
    waiters.clear();
  }

  T value;
  std::uint64_t version = 0;
  bool closed = false;
  std::vector<std::shared_ptr<WatchWaiter>> waiters;
};

}  // namespace detail

template <typename T>
class Watch {
 public:
  explicit Watch(T initial) : state_(std::make_shared<detail::WatchState<T>>(std::move(initial))) {}
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;
  ~Watch() {
    state_->closed = true;
    state_->wake_all();
  }

  // The latest value; valid until the next replacement.
  const T& borrow() const noexcept { return state_->value; }

  // Replaces the value and wakes every receiver, also when the new value equals the old.
  // Gives back the value it replaced, so that its memory can serve the next one.
  T send_replace(T value) {
    T replaced = std::exchange(state_->value, std::move(value));
    ++state_->version;
    state_->wake_all();
    return replaced;
  }

  // Changes the value in place and wakes every receiver, as send_replace does: for a large
  // value of which a step changes a part.
  template <typename Change>
  void send_modify(Change change) {
    change(state_->value);
    ++state_->version;
    state_->wake_all();
  }

  // A new receiver that counts the current value as seen; its wake-ups run on `scheduler`.
  WatchReceiver<T> subscribe(Scheduler& scheduler) const { return WatchReceiver<T>(state_, scheduler); }

 private:
  std::shared_ptr<detail::WatchState<T>> state_;
};

template <typename T>
class WatchReceiver {
 public:
  const T& borrow() const noexcept { return state_->value; }
  // The latest value, which from now on counts as seen.
  const T& borrow_and_update() noexcept {
    seen_ = state_->version;
    return state_->value;
  }
  bool has_changed() const noexcept { return state_->version != seen_; }

  // Awaitable: completes with true once a value newer than the last seen one is there (and
  // counts it as seen), with false when the Watch is gone and nothing newer came.
  class Changed {
   public:
    explicit Changed(WatchReceiver& receiver)
        : receiver_(&receiver), waiter_(std::make_shared<detail::WatchWaiter>()) {}
    Changed(const Changed&) = delete;
    Changed& operator=(const Changed&) = delete;
    ~Changed() { waiter_->handle = {}; }

    bool await_ready() const noexcept { return receiver_->has_changed() || receiver_->state_->closed; }
    void await_suspend(coro::coroutine_handle<> awaiting) {
      waiter_->handle = awaiting;
      waiter_->scheduler = receiver_->scheduler_;
      receiver_->state_->waiters.push_back(waiter_);
    }
    bool await_resume() noexcept {
      if (!receiver_->has_changed()) return false;
      receiver_->seen_ = receiver_->state_->version;
      return true;
    }

   private:
    WatchReceiver* receiver_;
    std::shared_ptr<detail::WatchWaiter> waiter_;
  };
  Changed changed() { return Changed(*this); }

 private:
  friend class Watch<T>;
  WatchReceiver(std::shared_ptr<detail::WatchState<T>> state, Scheduler& scheduler)
      : state_(std::move(state)), scheduler_(&scheduler), seen_(state_->version) {}

  std::shared_ptr<detail::WatchState<T>> state_;
  Scheduler* scheduler_;
  std::uint64_t seen_;
};

}  // namespace quelt::core
