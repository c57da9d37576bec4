// The Asio seam: the scheduler over the io_context and Asio operations awaited from tasks,
// including tasks aborted while an operation is under way.

#include <quelt/async/local_task.hpp>
#include <quelt/host/asio_operation.hpp>
#include <quelt/host/asio_scheduler.hpp>
#include <quelt/host/asio_sleep.hpp>

#include <boost/asio/local/connect_pair.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using quelt::core::LocalTask;
using quelt::core::LocalTaskSet;
using quelt::core::Task;
using quelt::host::AsioOutcome;
using quelt::host::AsioScheduler;
using quelt::host::use_operation;
using Clock = std::chrono::steady_clock;
using Socket = boost::asio::local::stream_protocol::socket;

// Declaration order matters here: members are built from top to bottom and destroyed in reverse,
// so the task set goes first, while the scheduler it was given and the context beneath that are
// still alive.
struct AsioLoop {
  boost::asio::io_context context;
  AsioScheduler scheduler{context};
  LocalTaskSet tasks{scheduler};
};

// The timer is borrowed from the caller, so destroying this task's frame does not end the wait. A
// timer wait yields no value, so the await gives the bare error code instead of an AsioOutcome.
Task<boost::system::error_code> wait_on(AsioScheduler& scheduler, boost::asio::steady_timer& timer) {
  boost::system::error_code waited = co_await timer.async_wait(use_operation(scheduler));
  co_return waited;
}

// The clock is first read inside the task, so time spent queued before its first step is not
// counted.
Task<Clock::duration> timed_sleep(AsioScheduler& scheduler, Clock::duration delay) {
  const Clock::time_point start = Clock::now();
  co_await quelt::host::sleep_for(scheduler, delay);
  co_return Clock::now() - start;
}

// The read buffer takes its size from the bytes written, 5 for "frame", because async_read
// completes only once the buffer is full or an error comes. The read starts after the write has
// ended, so the text must fit in the socket's own buffers. It is passed by value to stay alive in
// the frame while the write is pending.
Task<std::string> echo(AsioScheduler& scheduler, Socket& out, Socket& in, std::string text) {
  AsioOutcome<std::size_t> written =
      co_await boost::asio::async_write(out, boost::asio::buffer(text), use_operation(scheduler));
  if (written.error) co_return "write: " + written.error.message();
  std::string received(written.value, '\0');
  AsioOutcome<std::size_t> read =
      co_await boost::asio::async_read(in, boost::asio::buffer(received), use_operation(scheduler));
  if (read.error) co_return "read: " + read.error.message();
  co_return received;
}

TEST(AsioOperation, TimerWaitResumesTheTaskAfterItsDelay) {
  AsioLoop loop;
  LocalTask<Clock::duration> slept = loop.tasks.spawn(timed_sleep(loop.scheduler, 30ms));
  // Returns once no work is left, which means after the timer's handler and whatever it resumed.
  loop.context.run();
  ASSERT_TRUE(slept.done());
  EXPECT_GE(slept.result(), 30ms);
}

TEST(AsioOperation, OperationWithAValueGivesTheErrorAndTheValue) {
  AsioLoop loop;
  Socket a(loop.context), b(loop.context);
  boost::asio::local::connect_pair(a, b);
  LocalTask<std::string> echoed = loop.tasks.spawn(echo(loop.scheduler, a, b, "frame"));
  loop.context.run();
  ASSERT_TRUE(echoed.done());
  EXPECT_EQ(echoed.result(), "frame");
}

TEST(AsioOperation, AbortedSleepCancelsItsTimer) {
  AsioLoop loop;
  LocalTask<Clock::duration> slept = loop.tasks.spawn(timed_sleep(loop.scheduler, 1h));
  // The hour-long wait is still pending work when the 20ms are over, so the context is not stopped
  // and the later run() needs no restart().
  loop.context.run_for(20ms);  // the task now waits on its timer
  slept.abort();
  const Clock::time_point start = Clock::now();
  loop.context.run();  // ends once the cancelled wait's handler has run
  // With the timer left running, run() would block for the full hour; one second is ample slack
  // for a slow machine.
  EXPECT_LT(Clock::now() - start, 1s);
  EXPECT_FALSE(slept.done());
}

TEST(AsioOperation, LateCompletionAfterAbortIsDropped) {
  AsioLoop loop;
  // The timer outlives the aborted frame, so its handler runs afterwards against the
  // operation's abandoned state.
  boost::asio::steady_timer timer(loop.context, 30ms);
  LocalTask<boost::system::error_code> waiting = loop.tasks.spawn(wait_on(loop.scheduler, timer));
  // 5ms is well short of the timer's 30ms, so the abort falls before the expiry.
  loop.context.run_for(5ms);
  waiting.abort();
  loop.context.run();
  EXPECT_FALSE(waiting.done());
  // A cancellation after the abort is dropped the same way.
  timer.expires_after(1h);
  LocalTask<boost::system::error_code> second = loop.tasks.spawn(wait_on(loop.scheduler, timer));
  loop.context.run_for(5ms);
  second.abort();
  timer.cancel();
  loop.context.restart();
  loop.context.run();
  EXPECT_FALSE(second.done());
}

TEST(AsioScheduler, JobsPostedFromOtherThreadsRunOnTheLoopThread) {
  AsioLoop loop;
  // Without the guard, run() could return before the first job is posted.
  auto guard = boost::asio::make_work_guard(loop.context);
  std::thread runner([&] { loop.context.run(); });
  std::atomic<int> ran = 0;
  std::atomic<int> elsewhere = 0;
  std::vector<std::thread> posters;
  for (int t = 0; t < 4; ++t) {
    posters.emplace_back([&] {
      for (int i = 0; i < 250; ++i) {
        loop.scheduler.post([&] {
          // Counted rather than asserted in the job; the runner's id is set before the posters
          // start, so reading it here does not race.
          if (std::this_thread::get_id() != runner.get_id()) ++elsewhere;
          ++ran;
        });
      }
    });
  }
  for (std::thread& poster : posters) poster.join();
  // Released only after the posters have ended: jobs already posted still count as work, so run()
  // drains them before it returns.
  guard.reset();
  runner.join();
  // 4 posters with 250 jobs each.
  EXPECT_EQ(ran, 1000);
  EXPECT_EQ(elsewhere, 0);
}

}  // namespace
