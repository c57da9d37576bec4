#pragma once

// The multi-threaded runtime on which asynchronous commands and scheme handlers run.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace webview_shell {

class TaskRuntime {
 public:
  explicit TaskRuntime(std::size_t threads = std::thread::hardware_concurrency());
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;
  // Running tasks finish; tasks that have not started are dropped.
  ~TaskRuntime();

  // The task may be move-only (it often owns a responder).
  template <typename F>
  void spawn(F&& task) {
    auto owned = std::make_shared<std::decay_t<F>>(std::forward<F>(task));
    push([owned] { (*owned)(); });
  }

 private:
  void push(std::function<void()> task);
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace webview_shell
