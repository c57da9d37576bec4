/*
 * Spawns coroutines into a LocalTaskSet and steps them with a ManualScheduler to pin down when a
 * body runs and when its frame is destroyed. Nothing moves until run() is called, so each test can
 * look at the state between steps. The coroutines report through pointers to a log and a destroyed
 * flag owned by the test, which must outlive the frames that hold them.
 */
#include <quelt/async/local_task.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <quelt/async/operation.hpp>
#include <quelt/async/task.hpp>
#include <quelt/testing/manual_scheduler.hpp>

namespace quelt::core {
namespace {

Task<int> record(std::vector<std::string>* log, std::string entry, int value) {
  log->push_back(entry);
  co_return value;
}

TEST(LocalTask, StartsWhenTheThreadNextWaitsInSpawnOrder) {
  testing::ManualScheduler scheduler;
  LocalTaskSet set(scheduler);
  std::vector<std::string> log;
  LocalTask<int> first = set.spawn(record(&log, "first", 1));
  LocalTask<int> second = set.spawn(record(&log, "second", 2));
  // Spawning only queues the bodies; both tasks count in size() until they have finished.
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(set.size(), 2u);
  scheduler.run();
  EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));
  ASSERT_TRUE(first.done() && second.done());
  EXPECT_EQ(first.result() + second.result(), 3);
  EXPECT_EQ(set.size(), 0u);
}

struct Flag {
  explicit Flag(bool* destroyed) : destroyed_(destroyed) {}
  // Moving nulls the source pointer, so only the Flag that ends up in the coroutine frame reports.
  // Otherwise the temporary at the call would set the flag as soon as it died.
  Flag(Flag&& other) noexcept : destroyed_(std::exchange(other.destroyed_, nullptr)) {}
  Flag& operator=(Flag&&) = delete;
  ~Flag() {
    if (destroyed_) *destroyed_ = true;
  }
  bool* destroyed_;
};

Task<void> wait_then_log(Flag flag, Operation<int>& op, std::vector<std::string>* log) {
  (void)flag;
  log->push_back("waiting");
  co_await op;
  log->push_back("resumed");
}

TEST(LocalTask, AbortDestroysTheTaskWhereItWaits) {
  struct Case {
    const char* name;
    bool run_before_abort;
    std::vector<std::string> log;
  };
  // An unstarted task already owns its parameters, so the first case destroys the Flag too, though
  // its log stays empty.
  const Case cases[] = {
      {"aborted before its start", false, {}},
      {"aborted at its wait", true, {"waiting"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ManualScheduler scheduler;
    Operation<int> op(scheduler);
    LocalTaskSet set(scheduler);
    std::vector<std::string> log;
    bool destroyed = false;
    LocalTask<void> handle = set.spawn(wait_then_log(Flag(&destroyed), op, &log));
    if (c.run_before_abort) scheduler.run();
    handle.abort();
    EXPECT_TRUE(destroyed);
    // The operation outlives the aborted task, so this completion finds no waiter and "resumed" is
    // not logged.
    op.completion().complete(1);
    scheduler.run();
    EXPECT_EQ(log, c.log);
    EXPECT_FALSE(handle.done());
    EXPECT_EQ(set.size(), 0u);
    handle.abort();  // a second abort does nothing
  }
}

TEST(LocalTask, DroppedHandleLeavesTheTaskRunningAndTheSetDestroysWhatIsLeft) {
  testing::ManualScheduler scheduler;
  Operation<int> op(scheduler);
  std::vector<std::string> log;
  bool destroyed = false;
  {
    LocalTaskSet set(scheduler);
    (void)set.spawn(wait_then_log(Flag(&destroyed), op, &log));
    scheduler.run();
    EXPECT_EQ(set.size(), 1u);
    EXPECT_FALSE(destroyed);
  }
  // The discarded handle did not end the task; leaving the block destroyed the set, and with it
  // the waiting frame and its Flag.
  EXPECT_TRUE(destroyed);
  op.completion().complete(1);
  scheduler.run();
  EXPECT_EQ(log, std::vector<std::string>{"waiting"});
}

}  // namespace
}  // namespace quelt::core
