// CoreEngine::hydrate, the step that runs after every change, over the in-memory store with
// 1,000 to 100,000 messages in 100 channels. The reference, measured in the same run, is
// reading the same channels' messages from the store without sorting, counting or publishing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <quelt/engine/core_engine.hpp>
#include <quelt/testing/in_memory_store.hpp>
#include <quelt/testing/manual_scheduler.hpp>
#include <quelt/testing/run_task.hpp>
#include <quelt/testing/sample_messages.hpp>
#include <quelt/testing/scripted_transport.hpp>

namespace quelt::core {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int channel_count = 100;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "benchmark step failed: %s\n", what);
    std::abort();
  }
}

// The store's share of a hydration: every channel's messages read once.
Task<std::size_t> read_everything(MessageStore& store) {
  std::size_t count = 0;
  Result<std::vector<Channel>> channels = co_await store.list_channels();
  for (const Channel& channel : *channels) {
    Result<std::vector<Message>> messages = co_await store.load_messages(channel.id);
    count += messages->size();
  }
  co_return count;
}

void BM_Hydrate(benchmark::State& state) {
  const int total = static_cast<int>(state.range(0));
  testing::ManualScheduler scheduler;
  auto owned = std::make_unique<testing::InMemoryStore>();
  testing::InMemoryStore& store = *owned;
  CoreEngine engine(std::move(owned), std::make_unique<testing::ScriptedTransport>(scheduler), scheduler, "u1",
                    "bench");
  for (int c = 0; c < channel_count; ++c) {
    const std::string channel_id = "channel-" + std::to_string(c);
    auto channel = testing::run_task(scheduler, store.upsert_channel(Channel{channel_id, "w1", "name", "public"}));
    check(channel && *channel, "seed channel");
    auto read = testing::run_task(scheduler, store.set_last_read(channel_id, total / channel_count / 2));
    check(read && *read, "seed read position");
    // Stored newest first, so each hydration has a channel's worth of sorting to do.
    for (int i = total / channel_count; i >= 1; --i) {
      auto stored = testing::run_task(scheduler, store.upsert_message(testing::sample_message(channel_id, i)));
      check(stored && *stored, "seed message");
    }
  }

  // The program hydrates again and again; the first one also warms the allocator.
  auto warm = testing::run_task(scheduler, engine.hydrate());
  check(warm && *warm, "first hydrate");
  double ours = 0;
  double reference = 0;
  int rounds = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    auto hydrated = testing::run_task(scheduler, engine.hydrate());
    check(hydrated && *hydrated, "hydrate");
    const double ours_round = std::chrono::duration<double>(Clock::now() - start).count();
    start = Clock::now();
    auto count = testing::run_task(scheduler, read_everything(store));
    benchmark::DoNotOptimize(count);
    reference += std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(ours_round);
    ours += ours_round;
    ++rounds;
  }
  check(engine.state_watch().borrow().messages.size() == static_cast<std::size_t>(total), "all messages hydrated");
  state.counters["ms_per_hydrate"] = ours * 1000 / rounds;
  state.counters["store_read_ms"] = reference * 1000 / rounds;
  state.counters["ratio"] = ours / reference;
}
BENCHMARK(BM_Hydrate)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quelt::core

BENCHMARK_MAIN();
