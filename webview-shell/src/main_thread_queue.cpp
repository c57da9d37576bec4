#include "main_thread_queue.hpp"

#include <future>
#include <utility>

namespace webview_shell {

MainThreadQueue::MainThreadQueue(std::function<void()> wake)
    : wake_(std::move(wake)), main_thread_(std::this_thread::get_id()) {}

void MainThreadQueue::post(std::function<void()> job) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    jobs_.push_back(std::move(job));
    wake = !std::exchange(woken_, true);
  }
  if (wake) wake_();
}

void MainThreadQueue::drain() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(jobs_);
    woken_ = false;
  }
  // Jobs posted while this batch runs wake the loop again and run after it.
  for (auto& job : batch) job();
}

void MainThreadQueue::close() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(jobs_);
  }
}

Result<void> MainThreadQueue::run_and_wait(std::function<void()> job) {
  if (on_main_thread()) {
    job();
    return {};
  }
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  post([done, job = std::move(job)] {
    job();
    done->set_value();
  });
  // The job owns the promise alone now, so a dropped job breaks it and ends the wait.
  done.reset();
  try {
    finished.get();
  } catch (const std::future_error&) {
    // The job was dropped unrun: the event loop has ended.
    return unexpected(std::string("the application has ended"));
  }
  return {};
}

}  // namespace webview_shell
