// The engine thread's two costs that a user feels: a command's round trip through the queue
// and its one-shot reply (State while nothing is connected, so the handler itself does almost
// nothing), against a bare mutex-and-condition-variable ping-pong with another thread; and a
// realtime-style store change (one message stored, then the hydration that every applied frame
// ends with) until the state watcher has emitted "engine://state", over a SQLite store of
// 1,000 and 10,000 messages in 20 channels. The goal for the latter is under 30 ms at 10,000.

#include <quelt/async/local_task.hpp>
#include <quelt/engine/core_engine.hpp>
#include <quelt/host/engine_tasks.hpp>
#include <quelt/host/engine_thread.hpp>
#include <quelt/http/http_client.hpp>
#include <quelt/rest/http_transport.hpp>
#include <quelt/sqlite/sqlite_store.hpp>
#include <quelt/testing/sample_messages.hpp>
#include <quelt/testing/taken_once_emitted.hpp>

#include <quelt/testing/temporary_folder.hpp>

#include <benchmark/benchmark.h>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using quelt::core::Task;
using Clock = std::chrono::steady_clock;

#if defined(__SANITIZE_ADDRESS__)
constexpr int round_trips = 200;  // under the sanitizers the test run only checks that it works
#else
constexpr int round_trips = 20000;
#endif
constexpr int channel_count = 20;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "benchmark step failed: %s\n", what);
    std::abort();
  }
}

// Counts the emissions; the payload is what the web view would get, and is dropped.
class CountingApp final : public quelt::host::AppHandle {
 public:
  quelt::core::Result<void, std::string> emit(std::string_view, std::string payload) override {
    bytes_ = payload.size();
    ++emitted_;
    return {};
  }
  // Taken at once, as by a page that keeps up.
  quelt::core::Result<void, std::string> emit(std::string_view event, std::string payload,
                                              std::function<void()> taken) override {
    return quelt::core::testing::taken_once_emitted(emit(event, std::move(payload)), taken);
  }
  quelt::core::Result<std::filesystem::path, std::string> app_data_dir() const override {
    return std::filesystem::temp_directory_path();
  }
  void notify_incoming_message(const quelt::core::JsonValue&) override {}
  int emitted() const { return emitted_; }
  std::size_t bytes() const { return bytes_; }

 private:
  int emitted_ = 0;
  std::size_t bytes_ = 0;
};

// The reference: a request handed to another thread and its answer handed back.
double ping_pong_seconds() {
  std::mutex mutex;
  std::condition_variable changed;
  int turn = 0;  // even: the asker's request is out; odd: answered
  bool stop = false;
  std::thread answerer([&] {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return stop || turn % 2 == 1; });
      if (stop) return;
      ++turn;
      changed.notify_all();
    }
  });
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < round_trips; ++i) {
    std::unique_lock lock(mutex);
    ++turn;
    changed.notify_all();
    changed.wait(lock, [&] { return turn % 2 == 0; });
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  {
    std::lock_guard lock(mutex);
    stop = true;
  }
  changed.notify_all();
  answerer.join();
  return seconds;
}

void BM_CommandRoundTrip(benchmark::State& state) {
  quelt::host::EngineHandle engine = quelt::host::start_engine_thread(std::make_shared<CountingApp>());
  double ours = 0;
  double reference = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < round_trips; ++i) {
      quelt::host::Answer<std::string> answer =
          quelt::host::engine_request(engine, quelt::host::EngineCommand::State{});
      check(answer && *answer == "null", "state");
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ours += seconds;
    reference += ping_pong_seconds();
    state.SetIterationTime(seconds);
  }
  state.counters["us_per_round_trip"] = ours * 1e6 / round_trips / static_cast<double>(state.iterations());
  state.counters["ratio_to_ping_pong"] = ours / reference;
}

Task<bool> store_and_hydrate(std::shared_ptr<quelt::core::CoreEngine> engine, quelt::core::Message message) {
  quelt::core::Result<void> stored = co_await engine->store().upsert_message(message);
  if (!stored) co_return false;
  quelt::core::Result<void> raised = co_await engine->advance_last_seq(message.channel_id, message.seq);
  if (!raised) co_return false;
  quelt::core::Result<void> hydrated = co_await engine->hydrate_changes();  // as a realtime message's step
  co_return hydrated.has_value();
}

template <typename T>
T run(boost::asio::io_context& context, quelt::core::LocalTaskSet& tasks, Task<T> task) {
  quelt::core::LocalTask<T> running = tasks.spawn(std::move(task));
  while (!running.done()) context.run_one();
  return std::move(running.result());
}

void BM_StoreChangeToStateEvent(benchmark::State& state) {
  const int total = static_cast<int>(state.range(0));
  quelt::core::testing::TemporaryFolder folder;
  boost::asio::io_context context;
  auto busy = boost::asio::make_work_guard(context);
  quelt::host::AsioScheduler scheduler(context);
  quelt::core::LocalTaskSet tasks(scheduler);
  auto store = quelt::core::SqliteStore::open(folder.file("bench.sqlite"));
  check(store.has_value(), "open store");
  auto transport = std::make_unique<quelt::core::HttpTransport>("http://127.0.0.1:1", quelt::core::http_client(),
                                                                "token", scheduler);
  auto engine =
      std::make_shared<quelt::core::CoreEngine>(std::move(*store), std::move(transport), scheduler, "u1", "bench");
  std::vector<quelt::core::Channel> channels;
  for (int c = 0; c < channel_count; ++c)
    channels.push_back({"channel-" + std::to_string(c), "w1", "name", "standard"});
  check(run(context, tasks, engine->hydrate_channels(channels)).has_value(), "seed channels");
  for (int seq = 1; seq <= total / channel_count; ++seq) {
    for (const quelt::core::Channel& channel : channels) {
      check(run(context, tasks, engine->store().upsert_message(quelt::core::testing::sample_message(channel.id, seq)))
                .has_value(),
            "seed message");
    }
  }
  auto app = std::make_shared<CountingApp>();
  quelt::core::LocalTask<void> watcher = tasks.spawn(quelt::host::state_watcher(app, engine, scheduler));
  while (app->emitted() == 0) context.run_one();

  std::int64_t next_seq = total / channel_count;
  // The first change after the seeding also copies the seeding's log into the file.
  check(run(context, tasks, store_and_hydrate(engine, quelt::core::testing::sample_message("channel-0", ++next_seq))),
        "first store change");
  for (auto _ : state) {
    const int before = app->emitted();
    const Clock::time_point start = Clock::now();
    check(
        run(context, tasks, store_and_hydrate(engine, quelt::core::testing::sample_message("channel-0", ++next_seq))),
        "store change");
    while (app->emitted() == before) context.run_one();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  state.counters["state_bytes"] = static_cast<double>(app->bytes());
  watcher.abort();
}

BENCHMARK(BM_CommandRoundTrip)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StoreChangeToStateEvent)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
