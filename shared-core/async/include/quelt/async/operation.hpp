#pragma once

// Operation<T>: the leaf of a task chain, completed from outside (a timer, a socket, a
// test's script). The awaiting task co_awaits the Operation; whoever finishes the work calls
// complete() on a Completion taken from it, at any later time, as often as it likes.
//
// Both sides share one state on the heap. When the awaiting task is aborted at this wait,
// its waiter goes with the frame and a resumption already on its way does nothing; once the
// Operation itself is gone the state counts as abandoned and later completions are dropped.
// The resumption is posted on the scheduler, never run inside complete().

#include <memory>
#include <optional>
#include <utility>

#include <quelt/async/scheduler.hpp>
#include <quelt/base/coroutine.hpp>

namespace quelt::core {

namespace detail {

template <typename T>
struct OperationState {
  std::optional<T> value;
  coro::coroutine_handle<> waiter;
  bool abandoned = false;
};

}  // namespace detail

template <typename T>
class Completion {
 public:
  // Gives the value to the awaiting task. A second completion, or one after the awaiting
  // task went away, is dropped.
  void complete(T value) {
    if (state_->abandoned || state_->value) return;
    state_->value.emplace(std::move(value));
    if (!state_->waiter) return;  // not awaited yet: the await finds the value ready
    scheduler_->post([state = state_] {
      if (coro::coroutine_handle<> waiter = std::exchange(state->waiter, {})) waiter.resume();
    });
  }
  bool abandoned() const noexcept { return state_->abandoned; }

 private:
  template <typename>
  friend class Operation;
  Completion(std::shared_ptr<detail::OperationState<T>> state, Scheduler& scheduler)
      : state_(std::move(state)), scheduler_(&scheduler) {}

  std::shared_ptr<detail::OperationState<T>> state_;
  Scheduler* scheduler_;
};

template <typename T>
class Operation {
 public:
  explicit Operation(Scheduler& scheduler)
      : state_(std::make_shared<detail::OperationState<T>>()), scheduler_(&scheduler) {}
  Operation(Operation&&) noexcept = default;
  Operation& operator=(Operation&&) = delete;
  Operation(const Operation&) = delete;
  Operation& operator=(const Operation&) = delete;
  ~Operation() {
    if (!state_) return;
    state_->abandoned = true;
    state_->waiter = {};
  }

  Completion<T> completion() const { return Completion<T>(state_, *scheduler_); }

  // Lives in the awaiting frame: when the frame is destroyed at this wait, the waiter goes
  // with it, so a resumption still on its way finds nobody to resume.
  class Awaiter {
   public:
    explicit Awaiter(std::shared_ptr<detail::OperationState<T>> state) : state_(std::move(state)) {}
    Awaiter(const Awaiter&) = delete;
    Awaiter& operator=(const Awaiter&) = delete;
    ~Awaiter() {
      if (state_->waiter == waiting_) state_->waiter = {};
    }

    bool await_ready() const noexcept { return state_->value.has_value(); }
    void await_suspend(coro::coroutine_handle<> awaiting) noexcept {
      waiting_ = awaiting;
      state_->waiter = awaiting;
    }
    T await_resume() { return std::move(*state_->value); }

   private:
    std::shared_ptr<detail::OperationState<T>> state_;
    coro::coroutine_handle<> waiting_;
  };
  Awaiter operator co_await() const { return Awaiter(state_); }

 private:
  std::shared_ptr<detail::OperationState<T>> state_;
  Scheduler* scheduler_;
};

}  // namespace quelt::core
