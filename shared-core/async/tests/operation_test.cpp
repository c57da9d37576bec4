/*
 * Checks how an Operation passes its result to the coroutine awaiting it when completion comes
 * early, twice, or after the waiting frame has gone. The spawning tests first call run() to bring
 * the task to its await, then complete, then call run() again, because a completion queues the
 * resumption instead of running it.
 */
#include <quelt/async/operation.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <quelt/async/local_task.hpp>
#include <quelt/async/task.hpp>
#include <quelt/testing/manual_scheduler.hpp>
#include <quelt/testing/run_task.hpp>

namespace quelt::core {
namespace {

Task<std::string> await_op(Operation<std::string>& op) { co_return co_await op; }

TEST(Operation, CompletedBeforeTheAwaitDoesNotSuspend) {
  testing::ManualScheduler scheduler;
  Operation<std::string> op(scheduler);
  op.completion().complete("ready");
  EXPECT_EQ(testing::run_task(scheduler, await_op(op)), "ready");
}

TEST(Operation, OnlyTheFirstCompletionCounts) {
  testing::ManualScheduler scheduler;
  Operation<std::string> op(scheduler);
  LocalTaskSet set(scheduler);
  auto handle = set.spawn(await_op(op));
  scheduler.run();
  Completion<std::string> completion = op.completion();
  completion.complete("first");
  completion.complete("second");
  // The second completion neither queues another resumption nor replaces the stored "first".
  EXPECT_EQ(scheduler.queued(), 1u);
  scheduler.run();
  ASSERT_TRUE(handle.done());
  EXPECT_EQ(handle.result(), "first");
}

// The operation lives in this coroutine's frame, so aborting the task destroys it while the test
// still holds the Completion handed out through out.
Task<std::string> own_op(testing::ManualScheduler& scheduler, std::optional<Completion<std::string>>* out) {
  Operation<std::string> op(scheduler);
  out->emplace(op.completion());
  co_return co_await op;
}

TEST(Operation, LateCompletionsOfAnAbortedTaskAreDropped) {
  struct Case {
    const char* name;
    bool complete_before_abort;  // the resumption is already queued when the task goes
  };
  for (const Case& c : {Case{"completion after abort", false}, Case{"resumption queued at abort", true}}) {
    SCOPED_TRACE(c.name);
    testing::ManualScheduler scheduler;
    std::optional<Completion<std::string>> completion;
    LocalTaskSet set(scheduler);
    auto handle = set.spawn(own_op(scheduler, &completion));
    scheduler.run();
    // The optional is filled by the coroutine's body, so it is empty until the run above has
    // started the task.
    ASSERT_TRUE(completion.has_value());
    if (c.complete_before_abort) completion->complete("early");
    handle.abort();
    EXPECT_TRUE(completion->abandoned());
    completion->complete("late");
    scheduler.run();  // a queued resumption finds the frame gone and does nothing
    EXPECT_FALSE(handle.done());
    EXPECT_EQ(set.size(), 0u);
  }
}

}  // namespace
}  // namespace quelt::core
