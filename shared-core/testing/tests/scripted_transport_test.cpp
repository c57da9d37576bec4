/*
 * Checks when scripted replies arrive and what the transport logs. Calls are spawned as tasks on a
 * ManualScheduler, so nothing moves until the test runs a job, and the state between two turns can
 * be looked at.
 */
#include <quelt/testing/scripted_transport.hpp>

#include <gtest/gtest.h>

#include <vector>

#include <quelt/async/local_task.hpp>
#include <quelt/testing/manual_scheduler.hpp>

namespace quelt::core::testing {
namespace {

TEST(ScriptedTransport, RepliesArriveOnALaterTurnWhetherQueuedBeforeOrAfterTheCall) {
  for (bool queued_first : {true, false}) {
    SCOPED_TRACE(queued_first ? "queued before" : "queued after");
    ManualScheduler scheduler;
    ScriptedTransport transport(scheduler);
    const std::vector<ChannelHead> heads = {ChannelHead{"c1", 5, 1, 0}};
    if (queued_first) transport.heads().push(heads);
    LocalTaskSet set(scheduler);
    auto call = set.spawn(transport.sync_heads());
    EXPECT_TRUE(transport.calls().empty()) << "nothing happens before the call is driven";
    // Exactly one job is run. Even with a reply already queued the call must not finish in this
    // turn, so both orders behave alike.
    scheduler.run_one();  // starts the call, which must wait
    EXPECT_FALSE(call.done());
    EXPECT_EQ(transport.calls().size(), 1u);
    if (!queued_first) {
      // The call has used up no reply and is now parked, waiting for the push.
      EXPECT_EQ(transport.heads().waiting(), 1u);
      transport.heads().push(heads);
    }
    scheduler.run();
    ASSERT_TRUE(call.done());
    ASSERT_TRUE(call.result());
    EXPECT_EQ(*call.result(), heads);
  }
}

TEST(ScriptedTransport, LogsEachCallWithItsArguments) {
  ManualScheduler scheduler;
  ScriptedTransport transport(scheduler);
  LocalTaskSet set(scheduler);
  NewMessageRequest request{"cl:1", "hi", "m1", std::nullopt, {"a1"}, std::nullopt};
  set.spawn(transport.fetch_after("w", "c1", 10, 500));
  set.spawn(transport.send_message("", "d1", request));
  set.spawn(transport.send_read_marker("w", "c1", 12));
  // No replies are queued, so the three calls stay waiting; their log entries exist because
  // logging comes before the wait.
  scheduler.run();
  // The entries follow the order of spawning, as the scheduler runs its jobs oldest first.
  EXPECT_EQ(transport.calls(), (std::vector<TransportCall>{
                                   {TransportCall::fetch_after, "w", "c1", 10, 500, std::nullopt},
                                   {TransportCall::send_message, "", "d1", 0, 0, request},
                                   {TransportCall::send_read_marker, "w", "c1", 12, 0, std::nullopt},
                               }));
  EXPECT_EQ(transport.calls_of(TransportCall::send_message).size(), 1u);
}

}  // namespace
}  // namespace quelt::core::testing
