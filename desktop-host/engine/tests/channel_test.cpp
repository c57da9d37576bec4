// The command queue's primitives across threads: the unbounded channel with many senders and
// a receiving task on an io_context, the one-shot reply, and engine_request's two failures.
// Also built under ThreadSanitizer (tsan/).

#include <quelt/async/local_task.hpp>
#include <quelt/host/asio_scheduler.hpp>
#include <quelt/host/channel.hpp>
#include <quelt/host/engine_handle.hpp>
#include <quelt/host/one_shot.hpp>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <optional>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using quelt::core::LocalTask;
using quelt::core::LocalTaskSet;
using quelt::core::Task;
using quelt::host::AsioScheduler;
using quelt::host::Receiver;
using quelt::host::Sender;

// Numbers count up from 0 for each sender, so a lost, repeated or swapped value shows against that
// sender's own sequence.
struct Numbered {
  int sender;
  int number;
};

// Takes the receiver by value, so it lives in the task's frame for the whole loop. An empty
// optional marks the end of the channel, not a pause, and is the only way out.
Task<std::vector<Numbered>> receive_all(Receiver<Numbered> values, AsioScheduler& scheduler) {
  std::vector<Numbered> received;
  for (;;) {
    std::optional<Numbered> value = co_await values.next(scheduler);
    if (!value) co_return received;
    received.push_back(*value);
  }
}

// Borrows the receiver, so aborting this task destroys the wait but leaves the channel and its
// queue to the caller.
Task<std::optional<int>> receive_one(Receiver<int>& values, AsioScheduler& scheduler) {
  std::optional<int> value = co_await values.next(scheduler);
  co_return value;
}

TEST(Channel, ManySendersOneReceiverKeepsEachSendersOrderAndClosesWithTheLast) {
  boost::asio::io_context context;
  AsioScheduler scheduler(context);
  LocalTaskSet tasks(scheduler);
  auto [sender, receiver] = quelt::host::unbounded_channel<Numbered>();
  LocalTask<std::vector<Numbered>> receiving = tasks.spawn(receive_all(std::move(receiver), scheduler));
  auto busy = boost::asio::make_work_guard(context);  // a waiting receiver is no work to Asio
  // Until this thread is joined, it alone runs and checks the receiving task; the main thread
  // reads the result afterwards. The work guard keeps the context from running dry, so the 100ms
  // limit makes sure done() is looked at again even when no handler runs.
  std::thread loop([&] {
    while (!receiving.done()) context.run_one_for(100ms);
  });
  constexpr int senders = 4;
  constexpr int each = 2000;
  std::vector<std::thread> threads;
  for (int s = 0; s < senders; ++s) {
    // Each thread owns its copy of the sender, which goes away when the thread ends.
    threads.emplace_back([s, copy = sender] {
      for (int n = 0; n < each; ++n) ASSERT_TRUE(copy.send({s, n}));
    });
  }
  { Sender<Numbered> last = std::move(sender); }  // the copies in the threads keep it open
  // After these joins no sender is left, so the receiver drains the queue, gets its empty value
  // and lets the loop thread finish.
  for (std::thread& thread : threads) thread.join();
  loop.join();
  ASSERT_EQ(receiving.result().size(), static_cast<std::size_t>(senders * each));
  std::map<int, int> next;
  // A sender not seen before starts at 0 in the map, so each must deliver 0, 1, 2 and so on. How
  // the senders interleave is left open.
  for (const Numbered& value : receiving.result()) EXPECT_EQ(value.number, next[value.sender]++);
}

TEST(Channel, SendFailsOnceTheReceiverIsGoneAndDestroysTheValue) {
  auto [sender, receiver] = quelt::host::unbounded_channel<std::shared_ptr<int>>();
  auto queued = std::make_shared<int>(1);
  // The channel now holds a second reference, which makes the count below a test of whether the
  // queue was destroyed.
  ASSERT_TRUE(sender.send(queued));
  EXPECT_TRUE(sender.receiving());
  { Receiver<std::shared_ptr<int>> gone = std::move(receiver); }
  EXPECT_EQ(queued.use_count(), 1);  // what was queued went with the receiver
  auto late = std::make_shared<int>(2);
  EXPECT_FALSE(sender.send(late));
  // The argument was a copy; a count of 1 shows that the refused send kept none of it.
  EXPECT_EQ(late.use_count(), 1);
  EXPECT_FALSE(sender.receiving());
}

TEST(Channel, ReadyWithAQueuedValueOrOnceEverySenderIsGone) {
  boost::asio::io_context context;
  AsioScheduler scheduler(context);
  LocalTaskSet tasks(scheduler);
  auto [sender, receiver] = quelt::host::unbounded_channel<int>();
  EXPECT_FALSE(receiver.ready());
  ASSERT_TRUE(sender.send(1));
  EXPECT_TRUE(receiver.ready());
  LocalTask<std::optional<int>> taken = tasks.spawn(receive_one(receiver, scheduler));
  context.poll();
  ASSERT_TRUE(taken.done());
  // Empty again while the sender still lives, so the next check can only turn true because the
  // sender went.
  EXPECT_FALSE(receiver.ready());
  { Sender<int> gone = std::move(sender); }
  EXPECT_TRUE(receiver.ready());
}

TEST(Channel, AbortedWaitLeavesNothingBehind) {
  boost::asio::io_context context;
  AsioScheduler scheduler(context);
  LocalTaskSet tasks(scheduler);
  auto [sender, receiver] = quelt::host::unbounded_channel<int>();
  LocalTask<std::optional<int>> first = tasks.spawn(receive_one(receiver, scheduler));
  context.poll();  // waiting now
  // Drops the waiting frame before any value has come; the receiver itself stays usable.
  first.abort();
  ASSERT_TRUE(sender.send(7));  // its wake-up finds no one
  // A waiting receiver is no work, so the poll above left the context stopped; without restart()
  // the next poll would return at once.
  context.restart();
  context.poll();
  LocalTask<std::optional<int>> second = tasks.spawn(receive_one(receiver, scheduler));
  context.restart();
  context.poll();
  ASSERT_TRUE(second.done());
  // The value outlived the wake-up meant for the aborted task and went to the next one that asked.
  EXPECT_EQ(second.result(), 7);
}

// The command is destroyed with this frame, and the reply sender inside it goes unanswered. That
// is what the requesting thread sees as a dropped reply.
Task<void> take_and_drop(Receiver<quelt::host::EngineCommand>& commands, AsioScheduler& scheduler) {
  std::optional<quelt::host::EngineCommand> command = co_await commands.next(scheduler);
  EXPECT_TRUE(command.has_value());
}

TEST(OneShot, ValueOrDropReachesTheWaitingThread) {
  auto [reply, answer] = quelt::host::one_shot<int>();
  std::thread sender([reply = std::move(reply)]() mutable {
    // The delay gives the main thread time to be blocked in wait() before the value comes.
    std::this_thread::sleep_for(20ms);
    reply.send(42);
    reply.send(43);  // once only
  });
  EXPECT_EQ(answer.wait(), 42);
  sender.join();

  auto [dropped, nothing] = quelt::host::one_shot<int>();
  std::thread dropper([dropped = std::move(dropped)]() mutable {
    std::this_thread::sleep_for(20ms);
    // Moved into a local so that the sender dies, unsent, at the end of the thread's function.
    quelt::host::OneShotSender<int> gone = std::move(dropped);
  });
  // Dropping the sender settles the receiver with no value; otherwise this wait would never end.
  EXPECT_EQ(nothing.wait(), std::nullopt);
  dropper.join();

  // A value sent after the receiver went away is kept nowhere.
  auto [orphan, receiver] = quelt::host::one_shot<std::shared_ptr<int>>();
  { auto gone = std::move(receiver); }
  auto value = std::make_shared<int>(1);
  orphan.send(value);
  EXPECT_EQ(value.use_count(), 1);
}

TEST(OneShot, ContinuationRunsOnTheSettlingThreadOrAtOnce) {
  // Settled later: the continuation runs on the sender's thread, and nobody waits for it.
  auto [reply, answer] = quelt::host::one_shot<int>();
  std::promise<std::pair<std::optional<int>, std::thread::id>> heard;
  // Registered before the sender's thread exists, so the reply cannot be settled yet and the
  // continuation cannot run here.
  std::move(answer).then([&heard](std::optional<int> value) { heard.set_value({value, std::this_thread::get_id()}); });
  std::thread sender([reply = std::move(reply)]() mutable { reply.send(42); });
  // Taken before the join, since a joined thread reports an empty id.
  const std::thread::id sender_id = sender.get_id();
  const auto [value, on] = heard.get_future().get();
  sender.join();
  EXPECT_EQ(value, 42);
  EXPECT_EQ(on, sender_id);

  // Settled before: at once, here; a dropped sender gives none.
  for (const bool send : {true, false}) {
    auto [early, settled] = quelt::host::one_shot<int>();
    // When a value was sent, the drop that follows must not replace it: the continuation still
    // gets 7.
    if (send) early.send(7);
    { quelt::host::OneShotSender<int> gone = std::move(early); }
    // The outer optional tells whether the continuation ran, the inner one what it was given. For
    // a dropped sender the outer is set and the inner is empty.
    std::optional<std::optional<int>> got;
    std::move(settled).then([&got](std::optional<int> v) { got = v; });
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, send ? std::optional<int>(7) : std::nullopt);
  }

  // A bounded wait gives up, then sees the value once it came.
  auto [late, bounded] = quelt::host::one_shot<int>();
  // Giving up does not use up the receiver, which the later waits rely on.
  EXPECT_FALSE(bounded.wait_for(20ms));
  late.send(3);
  EXPECT_TRUE(bounded.wait_for(0ms));
  EXPECT_EQ(bounded.wait(), 3);
}

TEST(EngineRequest, FailsWhenTheEngineIsGoneOrDropsTheReply) {
  using quelt::host::EngineCommand;
  {
    auto [sender, receiver] = quelt::host::unbounded_channel<EngineCommand>();
    quelt::host::EngineHandle engine(std::move(sender));
    { Receiver<EngineCommand> gone = std::move(receiver); }
    EXPECT_FALSE(engine.running());
    // No thread serves the channel here, so the request has to fail at once instead of waiting for
    // a reply.
    EXPECT_EQ(quelt::host::engine_request(engine, EngineCommand::State{}).error(), "engine actor is not running");
    EXPECT_FALSE(engine.post(EngineCommand::Subscribe{"c-1"}));
  }
  {
    // An engine that takes the request and lets its reply go unanswered.
    boost::asio::io_context context;
    AsioScheduler scheduler(context);
    LocalTaskSet tasks(scheduler);
    auto [sender, receiver] = quelt::host::unbounded_channel<EngineCommand>();
    quelt::host::EngineHandle engine(std::move(sender));
    std::atomic<bool> answered = false;
    // The request blocks its caller until the reply is settled, so it gets a thread of its own
    // while this one plays the engine.
    std::thread asking([&] {
      EXPECT_EQ(quelt::host::engine_request(engine, EngineCommand::Sync{}).error(), "engine actor dropped the reply");
      answered = true;
    });
    LocalTask<void> engine_side = tasks.spawn(take_and_drop(receiver, scheduler));
    auto busy = boost::asio::make_work_guard(context);
    while (!engine_side.done()) context.run_one_for(100ms);
    // The command died with the engine's task, so the request has its error and the thread can
    // end. Joining here also keeps the captured locals alive for as long as it runs.
    asking.join();
    EXPECT_TRUE(answered);
  }
}

}  // namespace
