/*
 * Drives three sections through one AsyncMutex on a hand-run scheduler and reads the order of
 * entry from a log. Each section waits on its own operation while holding the lock, so the test
 * decides when a holder may leave. The second test aborts a holder or a waiter and expects the
 * remaining sections to get their turn.
 */
#include <quelt/async/async_mutex.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <quelt/async/local_task.hpp>
#include <quelt/async/operation.hpp>
#include <quelt/async/task.hpp>
#include <quelt/testing/manual_scheduler.hpp>

namespace quelt::core {
namespace {

// Holds the lock across one wait and logs when it enters and leaves.
Task<void> section(AsyncMutex& mutex, Operation<int>& op, std::string name, std::vector<std::string>* log) {
  AsyncMutex::Guard guard = co_await mutex.lock();
  log->push_back(name + " in");
  co_await op;
  log->push_back(name + " out");
}

TEST(AsyncMutex, OneSectionAtATimeInArrivalOrder) {
  testing::ManualScheduler scheduler;
  AsyncMutex mutex(scheduler);
  Operation<int> a(scheduler);
  Operation<int> b(scheduler);
  Operation<int> c(scheduler);
  LocalTaskSet set(scheduler);
  std::vector<std::string> log;
  set.spawn(section(mutex, a, "a", &log));
  set.spawn(section(mutex, b, "b", &log));
  set.spawn(section(mutex, c, "c", &log));
  scheduler.run();
  EXPECT_EQ(log, std::vector<std::string>{"a in"});
  // Neither b nor c awaits its operation yet, so these values are only stored; each section finds
  // its value ready once it gets the lock.
  c.completion().complete(0);
  b.completion().complete(0);
  scheduler.run();
  EXPECT_EQ(log, std::vector<std::string>{"a in"});
  a.completion().complete(0);
  scheduler.run();
  EXPECT_EQ(log, (std::vector<std::string>{"a in", "a out", "b in", "b out", "c in", "c out"}));
  EXPECT_FALSE(mutex.locked());
}

TEST(AsyncMutex, AbortedHoldersAndWaitersPassTheLockOn) {
  struct Case {
    const char* name;
    int aborted;         // which of the three sections is aborted, once all have started
    bool after_release;  // abort while the lock is already being handed to it
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"holder aborted", 0, false, {"a in", "b in", "b out", "c in", "c out"}},
      {"waiter aborted", 1, false, {"a in", "a out", "c in", "c out"}},
      {"waiter aborted while handed the lock", 1, true, {"a in", "a out", "c in", "c out"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ManualScheduler scheduler;
    AsyncMutex mutex(scheduler);
    std::vector<Operation<int>> ops;
    // All operations are in place before the first spawn, because the sections keep references
    // into this vector and growth would move the elements.
    for (int i = 0; i < 3; ++i) ops.emplace_back(scheduler);
    LocalTaskSet set(scheduler);
    std::vector<std::string> log;
    std::vector<LocalTask<void>> tasks;
    const char* names[] = {"a", "b", "c"};
    for (int i = 0; i < 3; ++i)
      tasks.push_back(set.spawn(section(mutex, ops[static_cast<std::size_t>(i)], names[i], &log)));
    scheduler.run();
    // Only a is waiting on its operation, so this queues a single job: a's resumption.
    for (Operation<int>& op : ops) op.completion().complete(0);
    if (c.after_release) scheduler.run_one();  // a leaves and posts b's turn
    // Aborting a destroys its guard, which posts b. Aborting b clears its waiter's handle:
    // release() skips it if still queued, and if already posted, the job finds no handle and
    // releases again, so c follows.
    tasks[static_cast<std::size_t>(c.aborted)].abort();
    scheduler.run();
    EXPECT_EQ(log, c.log);
    EXPECT_FALSE(mutex.locked());
  }
}

}  // namespace
}  // namespace quelt::core
