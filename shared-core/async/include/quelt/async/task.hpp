#pragma once

// Task<T>: a lazy, move-only coroutine. Nothing runs until the task is awaited (or spawned,
// quelt/async/local_task.hpp); awaiting it runs it on the awaiting thread and gives its value.
//
// No symmetric transfer, so the browser build's compiler takes it: the awaiter starts the
// child inside await_suspend and returns false when the child finished without suspending; a
// child that suspended resumes its awaiter itself when it completes. Awaiting a run of
// children that complete at once therefore does not grow the stack.
//
// Destroying a task destroys its frame and, through the Task values held in it, the frames of
// the tasks it is awaiting: that is how an aborted task stops at its suspension point.

#include <cstdlib>
#include <optional>
#include <utility>

#include <quelt/base/coroutine.hpp>

namespace quelt::core {

template <typename T = void>
class Task;

namespace detail {

class TaskPromiseBase {
 public:
  struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    template <typename Promise>
    void await_suspend(coro::coroutine_handle<Promise> self) noexcept {
      TaskPromiseBase& promise = self.promise();
      // While the awaiter is still inside its first resume it sees done() and carries on.
      if (promise.starting_) return;
      // Resuming the awaiter may destroy this frame: nothing of it is touched afterwards.
      coro::coroutine_handle<> continuation = promise.continuation_;
      if (continuation) coro::resume(continuation);
    }
    void await_resume() const noexcept {}
  };

  coro::suspend_always initial_suspend() const noexcept { return {}; }
  FinalAwaiter final_suspend() const noexcept { return {}; }
  // The core is built without exceptions; one escaping a task is a fault.
  void unhandled_exception() const noexcept { std::abort(); }

  // Runs the task until it first suspends or completes; `continuation` is resumed when it
  // completes later. Gives true when the task has already completed.
  template <typename Promise>
  static bool start(coro::coroutine_handle<Promise> task, coro::coroutine_handle<> continuation) noexcept {
    TaskPromiseBase& promise = task.promise();
    promise.continuation_ = continuation;
    promise.starting_ = true;
    coro::resume(task);
    promise.starting_ = false;
    return task.done();
  }
  void forget_continuation() noexcept { continuation_ = {}; }

 private:
  coro::coroutine_handle<> continuation_;
  bool starting_ = false;
};

template <typename T>
class TaskPromise final : public TaskPromiseBase {
 public:
  Task<T> get_return_object() noexcept;
  template <typename U>
  void return_value(U&& value) {
    value_.emplace(std::forward<U>(value));
  }
  T take_value() { return std::move(*value_); }

 private:
  std::optional<T> value_;
};

template <>
class TaskPromise<void> final : public TaskPromiseBase {
 public:
  Task<void> get_return_object() noexcept;
  void return_void() const noexcept {}
  void take_value() const noexcept {}
};

}  // namespace detail

template <typename T>
class [[nodiscard]] Task {
 public:
  using promise_type = detail::TaskPromise<T>;
  using Handle = coro::coroutine_handle<promise_type>;

  Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { reset(); }

  bool done() const noexcept { return handle_ && handle_.done(); }

  class Awaiter {
   public:
    explicit Awaiter(Handle handle) noexcept : handle_(handle) {}
    Awaiter(const Awaiter&) = delete;
    Awaiter& operator=(const Awaiter&) = delete;
    // Destroyed before the child completed: its awaiting frame is going away, so the child,
    // should it live on elsewhere, must not resume it.
    ~Awaiter() {
      if (!handle_.done()) handle_.promise().forget_continuation();
    }
    bool await_ready() const noexcept { return handle_.done(); }
    bool await_suspend(coro::coroutine_handle<> awaiting) noexcept {
      return !detail::TaskPromiseBase::start(handle_, awaiting);
    }
    T await_resume() { return handle_.promise().take_value(); }

   private:
    Handle handle_;
  };

  // A task is awaited once; the Task keeps owning the frame until it goes away.
  Awaiter operator co_await() & noexcept { return Awaiter(handle_); }
  Awaiter operator co_await() && noexcept { return Awaiter(handle_); }

 private:
  friend promise_type;
  explicit Task(Handle handle) noexcept : handle_(handle) {}
  void reset() noexcept {
    if (handle_) std::exchange(handle_, {}).destroy();
  }

  Handle handle_;
};

namespace detail {

template <typename T>
Task<T> TaskPromise<T>::get_return_object() noexcept {
  return Task<T>(Task<T>::Handle::from_promise(*this));
}

inline Task<void> TaskPromise<void>::get_return_object() noexcept {
  return Task<void>(Task<void>::Handle::from_promise(*this));
}

}  // namespace detail

}  // namespace quelt::core
