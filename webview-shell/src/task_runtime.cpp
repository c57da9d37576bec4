/*
 * Runs queued tasks on a fixed set of at least two worker threads, which share one queue and a
 * stop flag under mutex_. push adds a task and wakes one worker; destruction waits for running
 * tasks but drops those still queued.
 */
#include <webview_shell/task_runtime.hpp>

#include <algorithm>
#include <utility>

namespace webview_shell {

TaskRuntime::TaskRuntime(std::size_t threads) {
  threads = std::max<std::size_t>(threads, 2);
  workers_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
}

TaskRuntime::~TaskRuntime() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    dropped.swap(tasks_);
  }
  wake_.notify_all();
  for (auto& worker : workers_) worker.join();
  // Dropped tasks are destroyed here, outside the lock: their captured responders answer.
}

void TaskRuntime::push(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    // A task pushed during shutdown is destroyed without running, after the lock is released.
    if (stopping_) return;
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void TaskRuntime::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      if (stopping_) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // Runs unlocked, so a task may push others.
    task();
  }
}

}  // namespace webview_shell
