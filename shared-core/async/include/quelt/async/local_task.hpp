#pragma once

// Local tasks of one thread: LocalTaskSet owns the tasks spawned on it and LocalTask<T> is
// the handle through which one of them is looked at or aborted.
//
// - A spawned task first runs when its thread next waits: its start is posted on the set's
//   scheduler, so nothing of it runs inside spawn().
// - abort() destroys the task at its suspension point, with every task it is awaiting; leaf
//   operations it was waiting for drop their late completions (quelt/async/operation.hpp). A
//   task must not abort itself, nor be aborted from code that it is running.
// - Dropping the handle leaves the task running; dropping the set destroys the tasks that
//   are still under way.

#include <cstdlib>
#include <list>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include <quelt/async/scheduler.hpp>
#include <quelt/async/task.hpp>
#include <quelt/base/coroutine.hpp>

namespace quelt::core {

class LocalTaskSet;
template <typename T = void>
class LocalTask;

namespace detail {

class SpawnedState {
 public:
  bool done() const noexcept { return done_; }

 private:
  friend class quelt::core::LocalTaskSet;
  template <typename>
  friend class quelt::core::LocalTask;
  template <typename T>
  friend struct SpawnedRunner;

  void start() {
    if (!root_ || started_) return;
    started_ = true;
    root_.resume();
  }
  // Called by the root frame as its last step; the frame goes away right after.
  void finish() noexcept {
    done_ = true;
    root_ = {};
    detach_from_set();
  }
  void abort() noexcept {
    coro::coroutine_handle<> root = std::exchange(root_, {});
    if (!root) return;
    detach_from_set();
    root.destroy();
  }
  void detach_from_set() noexcept;

  coro::coroutine_handle<> root_;
  bool started_ = false;
  bool done_ = false;
  LocalTaskSet* set_ = nullptr;
  std::list<std::shared_ptr<SpawnedState>>::iterator entry_;
};

template <typename T>
struct SpawnedValue : SpawnedState {
  std::optional<T> value;
};

template <>
struct SpawnedValue<void> : SpawnedState {};

// The frame that a spawned task runs in: started by the posted job, destroyed on its own
// when the task completes (final_suspend does not suspend).
struct RootFrame {
  struct promise_type {
    RootFrame get_return_object() noexcept {
      return RootFrame{coro::coroutine_handle<promise_type>::from_promise(*this)};
    }
    coro::suspend_always initial_suspend() const noexcept { return {}; }
    coro::suspend_never final_suspend() const noexcept { return {}; }
    void return_void() const noexcept {}
    void unhandled_exception() const noexcept { std::abort(); }
  };
  coro::coroutine_handle<promise_type> handle;
};

template <typename T>
struct SpawnedRunner {
  static RootFrame run(std::shared_ptr<SpawnedValue<T>> state, Task<T> task) {
    if constexpr (std::is_void_v<T>) {
      co_await task;
    } else {
      state->value.emplace(co_await task);
    }
    state->finish();
  }
};

}  // namespace detail

template <typename T>
class LocalTask {
 public:
  LocalTask() = default;

  bool valid() const noexcept { return state_ != nullptr; }
  // True once the task ran to its end (not when it was aborted).
  bool done() const noexcept { return state_ && state_->done(); }
  // Destroys the task where it waits; nothing happens to a task that has ended.
  void abort() noexcept {
    if (state_) state_->abort();
  }
  // The task's value, once done().
  template <typename U = T, typename = std::enable_if_t<!std::is_void_v<U>>>
  U& result() {
    if (!done()) std::abort();
    return *state_->value;
  }

 private:
  friend class LocalTaskSet;
  explicit LocalTask(std::shared_ptr<detail::SpawnedValue<T>> state) : state_(std::move(state)) {}

  std::shared_ptr<detail::SpawnedValue<T>> state_;
};

class LocalTaskSet {
 public:
  explicit LocalTaskSet(Scheduler& scheduler) : scheduler_(&scheduler) {}
  LocalTaskSet(const LocalTaskSet&) = delete;
  LocalTaskSet& operator=(const LocalTaskSet&) = delete;
  ~LocalTaskSet() {
    while (!live_.empty()) {
      std::shared_ptr<detail::SpawnedState> state = live_.front();
      state->abort();
    }
  }

  template <typename T>
  LocalTask<T> spawn(Task<T> task) {
    auto state = std::make_shared<detail::SpawnedValue<T>>();
    state->root_ = detail::SpawnedRunner<T>::run(state, std::move(task)).handle;
    state->set_ = this;
    state->entry_ = live_.insert(live_.end(), state);
    scheduler_->post([state] { state->start(); });
    return LocalTask<T>(std::move(state));
  }

  // How many spawned tasks have neither ended nor been aborted.
  std::size_t size() const noexcept { return live_.size(); }

 private:
  friend class detail::SpawnedState;

  Scheduler* scheduler_;
  std::list<std::shared_ptr<detail::SpawnedState>> live_;
};

inline void detail::SpawnedState::detach_from_set() noexcept {
  if (!set_) return;
  LocalTaskSet* set = std::exchange(set_, nullptr);
  set->live_.erase(entry_);  // may drop the set's reference to this state: touch nothing after
}

}  // namespace quelt::core
