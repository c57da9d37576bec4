#pragma once

// The one first-in first-out queue through which every job reaches the main thread:
// command replies, scheme responses, events, window requests. A single queue keeps their
// order. The platform's event loop drains it when woken.

#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include <webview_shell/result.hpp>

namespace webview_shell {

class MainThreadQueue {
 public:
  // wake is called (from any thread) when the queue goes from empty to not empty; the
  // platform then calls drain on the main thread. The constructing thread is the main one.
  explicit MainThreadQueue(std::function<void()> wake);

  void post(std::function<void()> job);
  void drain();
  // After close, jobs are dropped (those waiting and those posted later): nobody drains.
  void close();
  bool on_main_thread() const { return std::this_thread::get_id() == main_thread_; }

  // Runs the job on the main thread and waits for it; directly when already there. Fails
  // when the queue is closed before the job ran.
  Result<void> run_and_wait(std::function<void()> job);

 private:
  std::function<void()> wake_;
  std::thread::id main_thread_;
  std::mutex mutex_;
  std::deque<std::function<void()>> jobs_;
  bool woken_ = false;
  bool closed_ = false;
};

}  // namespace webview_shell
