/*
 * Checks a queue that carries jobs from other threads to the thread that drains it, and a runtime
 * that runs tasks on threads of its own. The tests take the place of an event loop: the callback
 * given to a queue at most counts wake-ups, and posted jobs run when the test itself calls
 * drain(). The test's thread both creates and drains the queue, so it plays the main thread and
 * the jobs can fill plain vectors without a lock.
 */
#include "main_thread_queue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <webview_shell/task_runtime.hpp>

namespace webview_shell {
namespace {

TEST(MainThreadQueue, KeepsOrderAcrossProducersAndWakesOncePerBatch) {
  std::atomic<int> wakes = 0;
  MainThreadQueue queue([&] { ++wakes; });
  std::vector<std::pair<int, int>> ran;  // (producer, sequence)
  constexpr int producers = 4;
  constexpr int per_producer = 500;
  std::vector<std::thread> threads;
  for (int p = 0; p < producers; ++p) {
    threads.emplace_back([&, p] {
      for (int i = 0; i < per_producer; ++i) queue.post([&ran, p, i] { ran.emplace_back(p, i); });
    });
  }
  for (auto& thread : threads) thread.join();
  // Nothing has been drained yet, so all 2000 posts form one batch and share a single wake-up.
  EXPECT_EQ(wakes, 1);
  queue.drain();
  ASSERT_EQ(ran.size(), std::size_t{producers * per_producer});
  // Starting at -1 makes 0 the first number expected of each producer. Producers may interleave,
  // but a gap, repeat or swap within one breaks the +1 step.
  std::vector<int> last(producers, -1);
  for (auto [p, i] : ran) {
    EXPECT_EQ(i, last[static_cast<std::size_t>(p)] + 1) << "producer " << p;
    last[static_cast<std::size_t>(p)] = i;
  }
}

TEST(MainThreadQueue, JobsPostedWhileDrainingRunAfterTheBatch) {
  int wakes = 0;
  MainThreadQueue queue([&] { ++wakes; });
  std::vector<std::string> ran;
  queue.post([&] {
    ran.push_back("reply 1");
    queue.post([&] { ran.push_back("event from reply 1"); });
  });
  queue.post([&] { ran.push_back("reply 2"); });
  queue.drain();
  // One wake-up covers the two posts before the drain, the second the job posted during it;
  // without that one an event loop would not know to drain again.
  EXPECT_EQ(wakes, 2);
  queue.drain();
  EXPECT_EQ(ran, (std::vector<std::string>{"reply 1", "reply 2", "event from reply 1"}));
}

TEST(MainThreadQueue, RunAndWaitUsesTheMainThreadAndFailsOnceClosed) {
  MainThreadQueue queue([] {});
  int ran = 0;
  EXPECT_TRUE(queue.run_and_wait([&] { ++ran; }));  // on the main thread: at once
  EXPECT_EQ(ran, 1);

  std::atomic<bool> done = false;
  std::thread::id ran_on;
  Result<void> answer;
  // The worker stays blocked until its job has run here, so this thread must drain before it
  // joins.
  std::thread worker([&] {
    answer = queue.run_and_wait([&] { ran_on = std::this_thread::get_id(); });
    done = true;
  });
  while (!done) queue.drain();
  worker.join();
  EXPECT_TRUE(answer);
  EXPECT_EQ(ran_on, std::this_thread::get_id());

  Result<void> late;
  std::thread waiting([&] { late = queue.run_and_wait([] {}); });
  while (!waiting.joinable()) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  queue.close();  // drops the waiting job
  waiting.join();
  // Closing has to release the blocked caller with an error, or the join above would never return.
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error(), "the application has ended");
}

TEST(TaskRuntime, RunsTasksConcurrently) {
  TaskRuntime runtime(2);
  std::mutex mutex;
  std::condition_variable both;
  int arrived = 0;
  std::atomic<int> finished = 0;
  for (int i = 0; i < 2; ++i) {
    runtime.spawn([&] {
      std::unique_lock lock(mutex);
      // The first task sleeps with the count at 1; the second raises it to 2 and wakes it.
      ++arrived;
      both.notify_all();
      // Each task waits for the other: only two threads at once can finish them.
      both.wait(lock, [&] { return arrived == 2; });
      ++finished;
    });
  }
  while (finished < 2) std::this_thread::yield();
  EXPECT_EQ(finished, 2);
}

}  // namespace
}  // namespace webview_shell
