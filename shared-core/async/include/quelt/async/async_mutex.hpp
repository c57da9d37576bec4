#pragma once

// AsyncMutex: lets one task at a time through a section that spans waits. A task that finds
// it held waits without blocking the thread; the release posts the next waiter's resumption
// on the scheduler. A waiter that is aborted leaves the queue; a holder that is aborted
// releases the lock when its guard goes with its frame.

#include <deque>
#include <memory>
#include <utility>

#include <quelt/async/scheduler.hpp>
#include <quelt/base/coroutine.hpp>

namespace quelt::core {

namespace detail {

struct MutexWaiter {
  coro::coroutine_handle<> handle;
};

struct MutexState : std::enable_shared_from_this<MutexState> {
  explicit MutexState(Scheduler& s) : scheduler(&s) {}

  // Hands the lock to the first waiter that is still there, or leaves it free.
  void release() {
    while (!waiters.empty()) {
      std::shared_ptr<MutexWaiter> next = std::move(waiters.front());
      waiters.pop_front();
      if (!next->handle) continue;
      // The lock stays held for the waiter; if it is aborted before it runs, the job passes
      // the lock on.
      scheduler->post([state = shared_from_this(), next = std::move(next)] {
        if (coro::coroutine_handle<> handle = std::exchange(next->handle, {})) {
          handle.resume();
        } else {
          state->release();
        }
      });
      return;
    }
    locked = false;
  }

  Scheduler* scheduler;
  bool locked = false;
  std::deque<std::shared_ptr<MutexWaiter>> waiters;
};

}  // namespace detail

class AsyncMutex {
 public:
  explicit AsyncMutex(Scheduler& scheduler) : state_(std::make_shared<detail::MutexState>(scheduler)) {}
  AsyncMutex(const AsyncMutex&) = delete;
  AsyncMutex& operator=(const AsyncMutex&) = delete;

  // Held while it lives; releasing hands the lock to the next waiter.
  class Guard {
   public:
    explicit Guard(std::shared_ptr<detail::MutexState> state) : state_(std::move(state)) {}
    Guard(Guard&& other) noexcept : state_(std::move(other.state_)) {}
    Guard& operator=(Guard&&) = delete;
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard() {
      if (state_) state_->release();
    }

   private:
    std::shared_ptr<detail::MutexState> state_;
  };

  class Lock {
   public:
    explicit Lock(std::shared_ptr<detail::MutexState> state)
        : state_(std::move(state)), waiter_(std::make_shared<detail::MutexWaiter>()) {}
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    ~Lock() { waiter_->handle = {}; }

    bool await_ready() noexcept {
      if (state_->locked) return false;
      state_->locked = true;
      return true;
    }
    void await_suspend(coro::coroutine_handle<> awaiting) {
      waiter_->handle = awaiting;
      state_->waiters.push_back(waiter_);
    }
    Guard await_resume() noexcept { return Guard(state_); }

   private:
    std::shared_ptr<detail::MutexState> state_;
    std::shared_ptr<detail::MutexWaiter> waiter_;
  };

  // Awaitable giving a Guard once the lock is this task's.
  Lock lock() { return Lock(state_); }
  bool locked() const noexcept { return state_->locked; }

 private:
  std::shared_ptr<detail::MutexState> state_;
};

}  // namespace quelt::core
