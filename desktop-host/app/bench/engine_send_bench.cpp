// The engine's CPU for one send (the page's two steps: enqueue_message, then flush), measured
// where the program runs it: the core engine over the real SQLite store and the HTTP transport,
// against the fake server as a child, with the channel holding 1,000, 10,000 and 50,000 of the
// server's messages. The engine's loop runs on this thread, so this thread's CPU time is the
// engine's (the HTTP client's transfers run on a thread of their own). The reference is the
// same figure with 1,000 stored, in the same run; the goal is at most 2x that with 50,000. A
// send that the server refuses is measured once per size as well. QUELT_SEND_ROUNDS changes
// how many sends each size takes.

#include <quelt/async/local_task.hpp>
#include <quelt/engine/core_engine.hpp>
#include <quelt/host/asio_scheduler.hpp>
#include <quelt/http/http_client.hpp>
#include <quelt/rest/http_transport.hpp>
#include <quelt/sqlite/sqlite_store.hpp>
#include <quelt/testing/fake_server_process.hpp>
#include <quelt/testing/temporary_folder.hpp>

#include "bench_seed.hpp"
#include "machine_load.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace quelt;
using Clock = std::chrono::steady_clock;
namespace bench = quelt::host::bench;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "engine_send_bench: %s\n", what.c_str());
  std::exit(1);
}

template <typename T>
T need(core::Result<T, std::string> result) {
  if (!result) fail(result.error());
  return std::move(*result);
}

double thread_cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// What the page does for a message typed into the channel.
core::Task<core::Result<void>> send(std::shared_ptr<core::CoreEngine> engine, std::string body) {
  core::Draft draft;
  draft.body = std::move(body);
  core::Result<std::string> queued = co_await engine->enqueue_message(bench::bench_channel, std::move(draft));
  if (!queued) co_return core::unexpected(std::move(queued).error());
  co_return co_await engine->flush();
}

struct Send {
  double cpu_ms = 0;
  double wall_ms = 0;
};

struct Figures {
  double cpu_ms = 0;  // medians
  double wall_ms = 0;
  Send refused;
};

class EngineLoop {
 public:
  EngineLoop() : busy_(boost::asio::make_work_guard(context_)), scheduler_(context_), tasks_(scheduler_) {}

  host::AsioScheduler& scheduler() { return scheduler_; }

  template <typename T>
  T run(core::Task<T> task) {
    core::LocalTask<T> running = tasks_.spawn(std::move(task));
    while (!running.done()) context_.run_one();
    return std::move(running.result());
  }

 private:
  boost::asio::io_context context_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> busy_;
  host::AsioScheduler scheduler_;
  core::LocalTaskSet tasks_;
};

Send timed_send(EngineLoop& loop, const std::shared_ptr<core::CoreEngine>& engine, const std::string& body) {
  const double cpu = thread_cpu_seconds();
  const Clock::time_point start = Clock::now();
  core::Result<void> sent = loop.run(send(engine, body));
  Send figures{(thread_cpu_seconds() - cpu) * 1000, std::chrono::duration<double, std::milli>(Clock::now() - start).count()};
  if (!sent) fail("send: " + sent.error().text());
  return figures;
}

Figures sends_with(int stored, int rounds) {
  auto server = need(core::testing::FakeServerProcess::start());
  if (auto seeded = bench::seed_bench_account(*server, stored); !seeded) fail(seeded.error());
  const std::string token = need(server->sign_in(bench::bench_email, bench::bench_password));
  core::testing::TemporaryFolder folder;
  const std::filesystem::path path = folder.path() / "bench.sqlite";
  if (auto filled = bench::fill_bench_store(*server, token, path, stored); !filled) fail(filled.error());

  EngineLoop loop;
  auto store = core::SqliteStore::open(path.string());
  if (!store) fail("open the store: " + store.error().text());
  auto transport = std::make_unique<core::HttpTransport>(server->url(), core::http_client(), token, loop.scheduler());
  auto engine = std::make_shared<core::CoreEngine>(std::move(*store), std::move(transport), loop.scheduler(),
                                                   bench::bench_user, "bench-1");
  if (!loop.run(engine->hydrate())) fail("hydrate");
  if (engine->state_watch().borrow().messages.size() != static_cast<std::size_t>(stored)) fail("hydrated count");

  timed_send(loop, engine, "warming up");  // the first also opens the server connection
  std::vector<double> cpu;
  std::vector<double> wall;
  for (int i = 0; i < rounds; ++i) {
    const Send one = timed_send(loop, engine, "bench send " + std::to_string(i));
    cpu.push_back(one.cpu_ms);
    wall.push_back(one.wall_ms);
  }
  Figures figures{median(cpu), median(wall), {}};

  // Refused: the message is stored as failed, which is still a step that ends with a send.
  const std::string messages_path = "/workspaces/w-bench/channels/" + std::string(bench::bench_channel) + "/messages";
  auto forced = need(server->request("POST", "/__test/force",
                                     R"({"method":"POST","path":")" + messages_path + R"(","status":503})"));
  if (forced.status >= 300) fail("force a refusal: " + forced.body);
  figures.refused = timed_send(loop, engine, "refused send");
  const core::EngineSnapshot& state = engine->state_watch().borrow();
  if (state.messages.size() != static_cast<std::size_t>(stored + rounds + 2)) fail("the sends are not all held");
  if (state.messages.back().status != core::MessageStatus::failed) fail("the refused send is not failed");
  return figures;
}

}  // namespace

int main() {
  const char* rounds_setting = std::getenv("QUELT_SEND_ROUNDS");
  const int rounds = rounds_setting ? std::max(1, std::atoi(rounds_setting)) : 21;
  std::printf("engine CPU for one send (enqueue, then flush), real SQLite store, fake server; median of %d\n", rounds);
  bench::print_load();
  Figures reference;
  for (int stored : {1000, 10000, 50000}) {
    const Figures f = sends_with(stored, rounds);
    if (stored == 1000) reference = f;
    const double ratio = f.cpu_ms / reference.cpu_ms;
    std::printf("%6d stored: %7.2f ms CPU (%5.2fx the 1,000 reference), %7.2f ms wall; refused send %7.2f ms CPU",
                stored, f.cpu_ms, ratio, f.wall_ms, f.refused.cpu_ms);
    if (stored == 50000) std::printf("; goal <= 2x: %s", ratio <= 2 ? "met" : "NOT MET");
    std::printf("\n");
  }
  bench::print_load();
  return 0;
}
