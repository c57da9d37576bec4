/*
 * Follows tasks through their life: lazy start, value passed to the awaiter, suspension in a
 * child, and destruction while suspended. Tasks that need no outside event go through run_task,
 * which returns their value. Those that wait on an Operation are spawned into a LocalTaskSet, and
 * the test alternates completions with run() to see each step.
 */
#include <quelt/async/task.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <quelt/async/operation.hpp>
#include <quelt/testing/manual_scheduler.hpp>
#include <quelt/testing/run_task.hpp>

namespace quelt::core {
namespace {

// Counts how many of its copies are alive, to see frames go away.
struct Witness {
  explicit Witness(int* alive) : alive_(alive) { ++*alive_; }
  Witness(const Witness& other) : alive_(other.alive_) { ++*alive_; }
  Witness& operator=(const Witness&) = delete;
  ~Witness() { --*alive_; }
  int* alive_;
};

// The name is taken by value so that the lazy frame owns its text, even when it starts after the
// caller's argument is gone.
Task<std::string> greet(std::string name) { co_return "hello " + name; }

Task<std::string> greet_twice(std::string name) {
  std::string first = co_await greet(name);
  std::string second = co_await greet(std::string(name) + "!");
  co_return first + ", " + second;
}

TEST(Task, IsLazyAndGivesItsValueWhenAwaited) {
  int runs = 0;
  // The counter is a parameter and not a capture: parameters are copied into the coroutine frame,
  // while captures stay in the lambda object, which the frame does not keep alive.
  auto counting = [](int* counter) -> Task<int> {
    ++*counter;
    co_return 7;
  };
  testing::ManualScheduler scheduler;
  Task<int> task = counting(&runs);
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(testing::run_task(scheduler, std::move(task)), 7);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(testing::run_task(scheduler, greet_twice("ann")), "hello ann, hello ann!");
}

Task<int> add_one(int value) { co_return value + 1; }

Task<int> count_up(int times) {
  int total = 0;
  // Each child finishes without suspending, so control returns here 100,000 times in a row within
  // one run.
  for (int i = 0; i < times; ++i) total = co_await add_one(total);
  co_return total;
}

TEST(Task, AwaitsOfTasksThatCompleteAtOnceDoNotGrowTheStack) {
  testing::ManualScheduler scheduler;
  // Each await would take a frame's worth of stack if completions nested.
  EXPECT_EQ(testing::run_task(scheduler, count_up(100'000)), 100'000);
}

Task<int> wait_for(Operation<int>& op) { co_return co_await op; }

Task<int> sum_of_two(Operation<int>& a, Operation<int>& b, std::vector<std::string>* log) {
  log->push_back("start");
  int x = co_await wait_for(a);
  log->push_back("got a");
  int y = co_await wait_for(b);
  log->push_back("got b");
  co_return x + y;
}

TEST(Task, ChildThatSuspendsResumesItsAwaiterWhenItCompletes) {
  testing::ManualScheduler scheduler;
  Operation<int> a(scheduler);
  Operation<int> b(scheduler);
  std::vector<std::string> log;
  LocalTaskSet set(scheduler);
  auto handle = set.spawn(sum_of_two(a, b, &log));
  scheduler.run();
  EXPECT_EQ(log, std::vector<std::string>{"start"});
  // Completing a lets wait_for return 2 to sum_of_two, which logs "got a" and then suspends again
  // on b. With 40 from b the result is 2 + 40 = 42.
  a.completion().complete(2);
  EXPECT_EQ(log.size(), 1u) << "completion must not resume inline";
  scheduler.run();
  EXPECT_EQ(log.size(), 2u);
  b.completion().complete(40);
  scheduler.run();
  ASSERT_TRUE(handle.done());
  EXPECT_EQ(handle.result(), 42);
}

Task<void> hold_witness(Witness witness, Operation<int>& op) {
  (void)witness;
  co_await op;
}

Task<void> outer(Witness witness, Operation<int>& op) {
  (void)witness;
  // Passing the witness by value copies it into the child's frame, so both suspended frames hold
  // one.
  co_await hold_witness(witness, op);
}

TEST(Task, DestroyingASuspendedTaskDestroysTheChainItAwaits) {
  testing::ManualScheduler scheduler;
  Operation<int> op(scheduler);
  int alive = 0;
  {
    LocalTaskSet set(scheduler);
    auto handle = set.spawn(outer(Witness(&alive), op));
    scheduler.run();
    EXPECT_GE(alive, 2);  // one in each frame at least
    EXPECT_FALSE(handle.done());
  }
  // Destroying the set destroys the frame of outer, which owns the child task it awaits, so that
  // frame's witness goes too. A leaked child would leave the count above zero.
  EXPECT_EQ(alive, 0);
}

}  // namespace
}  // namespace quelt::core
