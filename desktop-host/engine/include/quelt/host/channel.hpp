#pragma once

// An unbounded multi-producer channel whose single receiver is a task. Senders may be on any
// thread and never wait; the receiver awaits the next value on the scheduler it names, which
// resumes it through a posted job.
//
// - A send succeeds while the Receiver exists; once it is gone a send fails and the value is
//   destroyed at once (with whatever it owns, e.g. a reply).
// - When the last Sender goes, the receiver gets what is still queued, then "closed".
// - A waiting receiver that is aborted leaves nothing behind: a wake-up on its way finds no
//   one to resume.
// - Dropping the Receiver destroys the values still queued.

#include <quelt/async/scheduler.hpp>
#include <quelt/base/coroutine.hpp>

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace quelt::host {

template <typename T>
class Sender;
template <typename T>
class Receiver;

namespace detail {

// Touched on the receiver's thread only; the senders pass it on without looking inside.
struct ChannelWaiter {
  core::coro::coroutine_handle<> handle;
  core::Scheduler* scheduler = nullptr;
};

template <typename T>
struct ChannelState {
  std::mutex mutex;
  std::deque<T> queue;
  std::size_t senders = 1;
  bool receiving = true;
  std::shared_ptr<ChannelWaiter> waiter;  // set while the receiver waits

  // Called with the mutex held; the caller posts the wake-up after releasing it.
  std::shared_ptr<ChannelWaiter> take_waiter() { return std::exchange(waiter, nullptr); }
  static void wake(std::shared_ptr<ChannelWaiter> waiter) {
    if (!waiter) return;
    core::Scheduler* scheduler = waiter->scheduler;
    scheduler->post([waiter = std::move(waiter)] {
      if (core::coro::coroutine_handle<> handle = std::exchange(waiter->handle, {})) handle.resume();
    });
  }
};

}  // namespace detail

template <typename T>
std::pair<Sender<T>, Receiver<T>> unbounded_channel();

template <typename T>
class Sender {
 public:
  Sender(const Sender& other) : state_(other.state_) {
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
  }
  Sender(Sender&& other) noexcept : state_(std::move(other.state_)) {}
  Sender& operator=(Sender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~Sender() {
    if (!state_) return;
    std::shared_ptr<detail::ChannelWaiter> waiter;
    {
      std::lock_guard lock(state_->mutex);
      if (--state_->senders == 0) waiter = state_->take_waiter();
    }
    detail::ChannelState<T>::wake(std::move(waiter));
  }

  // Any thread; never waits. False when the receiver is gone (the value is then destroyed).
  bool send(T value) const {
    std::shared_ptr<detail::ChannelWaiter> waiter;
    {
      std::lock_guard lock(state_->mutex);
      if (!state_->receiving) return false;
      state_->queue.push_back(std::move(value));
      waiter = state_->take_waiter();
    }
    detail::ChannelState<T>::wake(std::move(waiter));
    return true;
  }
  // Whether the receiver still exists (it may go right after).
  bool receiving() const {
    std::lock_guard lock(state_->mutex);
    return state_->receiving;
  }

 private:
  friend std::pair<Sender<T>, Receiver<T>> unbounded_channel<T>();
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}

  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <typename T>
class Receiver {
 public:
  Receiver(Receiver&& other) noexcept : state_(std::move(other.state_)) {}
  Receiver& operator=(Receiver&&) = delete;
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() {
    if (!state_) return;
    std::deque<T> dropped;
    {
      std::lock_guard lock(state_->mutex);
      state_->receiving = false;
      dropped.swap(state_->queue);
    }
  }

  // Awaitable: the next value in the order sent, or none once every Sender is gone and
  // nothing is left. One wait at a time; `scheduler` resumes the waiting task.
  class Next {
   public:
    Next(detail::ChannelState<T>& state, core::Scheduler& scheduler)
        : state_(&state), waiter_(std::make_shared<detail::ChannelWaiter>()) {
      waiter_->scheduler = &scheduler;
    }
    Next(const Next&) = delete;
    Next& operator=(const Next&) = delete;
    ~Next() {
      waiter_->handle = {};
      std::lock_guard lock(state_->mutex);
      if (state_->waiter == waiter_) state_->waiter = nullptr;
    }

    bool await_ready() const {
      std::lock_guard lock(state_->mutex);
      return !state_->queue.empty() || state_->senders == 0;
    }
    // Looks again under the lock: a value may have come since await_ready.
    bool await_suspend(core::coro::coroutine_handle<> awaiting) {
      std::lock_guard lock(state_->mutex);
      if (!state_->queue.empty() || state_->senders == 0) return false;
      waiter_->handle = awaiting;
      state_->waiter = waiter_;
      return true;
    }
    std::optional<T> await_resume() {
      std::lock_guard lock(state_->mutex);
      if (state_->queue.empty()) return std::nullopt;
      std::optional<T> value(std::move(state_->queue.front()));
      state_->queue.pop_front();
      return value;
    }

   private:
    detail::ChannelState<T>* state_;
    std::shared_ptr<detail::ChannelWaiter> waiter_;
  };
  Next next(core::Scheduler& scheduler) { return Next(*state_, scheduler); }
  // Whether next() would end at once: a value is queued, or every Sender is gone.
  bool ready() const {
    std::lock_guard lock(state_->mutex);
    return !state_->queue.empty() || state_->senders == 0;
  }

 private:
  friend std::pair<Sender<T>, Receiver<T>> unbounded_channel<T>();
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}

  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <typename T>
std::pair<Sender<T>, Receiver<T>> unbounded_channel() {
  auto state = std::make_shared<detail::ChannelState<T>>();
  return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace quelt::host
