#pragma once

// AsioScheduler: the core's Scheduler over the engine thread's io_context. post() may be
// called from any thread (the HTTP client's transfer thread, the shell's threads); the job
// runs on whichever thread runs the io_context, after the job that is running now returns.
// The scheduler must outlive every task, operation and watch that posts to it, and the
// io_context must outlive the scheduler.

#include <quelt/async/scheduler.hpp>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <utility>

namespace quelt::host {

class AsioScheduler final : public core::Scheduler {
 public:
  explicit AsioScheduler(boost::asio::io_context& context) : context_(&context) {}

  void post(Job job) override { boost::asio::post(*context_, std::move(job)); }

  boost::asio::io_context& context() const noexcept { return *context_; }

 private:
  boost::asio::io_context* context_;
};

}  // namespace quelt::host
