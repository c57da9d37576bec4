/*
 * Exercises a Watch, which holds one current value, and the receivers that wait for it to change.
 * A spawned watcher records what it reads, and the tests publish between calls to run(), so
 * several publications can gather before the watcher gets its turn. The other tests ask the
 * receiver or the watch directly, without a coroutine.
 */
#include <quelt/async/watch.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <quelt/async/local_task.hpp>
#include <quelt/async/task.hpp>
#include <quelt/testing/manual_scheduler.hpp>

namespace quelt::core {
namespace {

// Logs every value it sees, like a state watcher, until the watch closes. (g++ 12 miscompiles
// a co_await inside a condition, hence the named result.)
Task<void> watcher(WatchReceiver<std::string> receiver, std::vector<std::string>* seen) {
  // The value at subscription already counts as seen, so changed() would not report it; it has to
  // be read before the loop.
  seen->push_back(receiver.borrow_and_update());
  for (;;) {
    bool changed = co_await receiver.changed();
    if (!changed) break;
    seen->push_back(receiver.borrow_and_update());
  }
  seen->push_back("closed");
}

TEST(Watch, ReceiversWakeOnceForEveryRunOfPublicationsAndSeeTheLatest) {
  testing::ManualScheduler scheduler;
  // Held by pointer so that reset() can destroy the watch while the watcher still waits; changed()
  // then gives false and the loop ends.
  auto watch = std::make_unique<Watch<std::string>>("empty");
  LocalTaskSet set(scheduler);
  std::vector<std::string> seen;
  auto handle = set.spawn(watcher(watch->subscribe(scheduler), &seen));
  scheduler.run();
  EXPECT_EQ(seen, std::vector<std::string>{"empty"});

  // Both publications come before the next run, so the watcher wakes once and reads "b"; "a" is
  // never seen.
  watch->send_replace("a");
  watch->send_replace("b");
  EXPECT_EQ(watch->borrow(), "b");
  EXPECT_EQ(seen.size(), 1u) << "publication must not run the receiver inline";
  scheduler.run();
  EXPECT_EQ(seen, (std::vector<std::string>{"empty", "b"}));

  watch->send_replace("b");  // an equal value still wakes
  scheduler.run();
  EXPECT_EQ(seen, (std::vector<std::string>{"empty", "b", "b"}));

  watch.reset();
  scheduler.run();
  EXPECT_EQ(seen, (std::vector<std::string>{"empty", "b", "b", "closed"}));
  EXPECT_TRUE(handle.done());
}

TEST(Watch, ReplacingHandsBackTheReplacedValue) {
  Watch<std::vector<int>> watch(std::vector<int>(1000, 7));
  const int* storage = watch.borrow().data();
  std::vector<int> replaced = watch.send_replace({1, 2});
  EXPECT_EQ(replaced.size(), 1000u);
  // The same buffer address shows that the old vector was moved out and not copied.
  EXPECT_EQ(replaced.data(), storage);
  EXPECT_EQ(watch.borrow(), (std::vector<int>{1, 2}));
}

TEST(Watch, ModifyingChangesTheValueInPlaceAndWakes) {
  testing::ManualScheduler scheduler;
  Watch<std::vector<int>> watch(std::vector<int>(1000, 7));
  WatchReceiver<std::vector<int>> receiver = watch.subscribe(scheduler);
  const int* storage = watch.borrow().data();
  // The callback edits the stored vector itself, so its buffer stays where it was, yet the
  // receiver is told of a change as after a replacement.
  watch.send_modify([](std::vector<int>& value) { value[3] = 1; });
  EXPECT_TRUE(receiver.has_changed());
  EXPECT_EQ(watch.borrow().data(), storage);
  EXPECT_EQ(watch.borrow()[3], 1);
}

TEST(Watch, NewReceiverCountsTheCurrentValueAsSeen) {
  testing::ManualScheduler scheduler;
  Watch<int> watch(1);
  // Published before the subscription, so the receiver starts with 2 as its seen value and reports
  // only the later 3.
  watch.send_replace(2);
  WatchReceiver<int> receiver = watch.subscribe(scheduler);
  EXPECT_FALSE(receiver.has_changed());
  EXPECT_EQ(receiver.borrow(), 2);
  watch.send_replace(3);
  EXPECT_TRUE(receiver.has_changed());
  // Reading this way marks 3 as seen, which turns has_changed() false again.
  EXPECT_EQ(receiver.borrow_and_update(), 3);
  EXPECT_FALSE(receiver.has_changed());
}

TEST(Watch, AbortedReceiverIsNotResumed) {
  testing::ManualScheduler scheduler;
  Watch<std::string> watch("x");
  LocalTaskSet set(scheduler);
  std::vector<std::string> seen;
  auto handle = set.spawn(watcher(watch.subscribe(scheduler), &seen));
  scheduler.run();
  watch.send_replace("y");  // queues the wake-up
  // The abort comes between the queued wake-up and its run, so "y" must not be logged. The later
  // "z" checks that publishing still works once the receiver has gone.
  handle.abort();
  scheduler.run();
  watch.send_replace("z");
  scheduler.run();
  EXPECT_EQ(seen, std::vector<std::string>{"x"});
}

}  // namespace
}  // namespace quelt::core
