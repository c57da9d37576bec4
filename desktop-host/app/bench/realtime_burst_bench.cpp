// A sustained burst of realtime message frames into the open channel, measured where the
// program runs it: the optimised engine thread with its 5 s periodic sync, against the fake
// server as a child. The store holds 1,000, 10,000 and 50,000 messages of the channel (the
// server's own, as if the user had read back that far); the server then posts 1,000 messages
// a second for 30 s. Every second it compares the frames offered (the server's posts) with the
// frames applied (the burst's messages in the last published state), and in the end whether
// the channel holds every message. QUELT_BURST_SECONDS and QUELT_BURST_RATE change the burst.

#include <nlohmann/json.hpp>
#include <quelt/host/engine_thread.hpp>
#include <quelt/testing/fake_server_process.hpp>
#include <quelt/testing/temporary_folder.hpp>

#include "bench_seed.hpp"
#include "machine_load.hpp"
#include "latest_state_app.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace quelt;
using Clock = std::chrono::steady_clock;
using nlohmann::json;
namespace bench = quelt::host::bench;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "realtime_burst_bench: %s\n", what.c_str());
  std::exit(1);
}

// Hands out the value of a result or ends the bench with its error text. The value is moved out,
// so types that cannot be copied work too.
template <typename T>
T need(core::Result<T, std::string> result) {
  if (!result) fail(result.error());
  return std::move(*result);
}

// The fallback stands in only for an unset variable; text that atol cannot read as a number counts
// as 0.
long setting(const char* name, long fallback) {
  const char* value = std::getenv(name);
  return value ? std::atol(value) : fallback;
}

// Counts matches that do not overlap, since each search resumes behind the whole previous match.
// The needle must not be empty: the position would then never advance and the loop would not end.
std::size_t count(const std::string& text, std::string_view needle) {
  std::size_t found = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++found;
  return found;
}

struct Figures {
  double offered_per_second = 0;
  double applied_per_second = 0;
  long most_behind = 0;
  double drained_after = -1;  // seconds after the burst's last frame; -1: never
  std::size_t held = 0;
  std::size_t expected = 0;
};

// Runs one burst against a server and a folder of its own, so that no messages carry over from one
// store size to the next. The server is seeded and the store file filled before the engine thread
// starts on that folder.
Figures burst_into(int stored, long seconds, long rate) {
  auto server = need(core::testing::FakeServerProcess::start());
  if (auto seeded = bench::seed_bench_account(*server, stored); !seeded) fail(seeded.error());
  const std::string token = need(server->sign_in(bench::bench_email, bench::bench_password));
  core::testing::TemporaryFolder folder;
  if (auto filled = bench::fill_bench_store(*server, token, folder.path() / ("quelt-" + std::string(bench::bench_user) + ".sqlite"), stored);
      !filled)
    fail(filled.error());

  auto app = std::make_shared<host::testing::LatestStateApp>(folder.path());
  Figures figures;
  {
    // The handle lives in this inner block, so it goes before the app, the folder and the server
    // that the engine works with.
    host::EngineHandle engine = host::start_engine_thread(app);
    const std::string channels = json::array({{{"id", bench::bench_channel},
                                               {"workspace_id", "w-bench"},
                                               {"name", bench::bench_channel_name},
                                               {"kind", "standard"}}})
                                     .dump();
    auto connected =
        host::engine_request(engine, host::EngineCommand::Connect{token, bench::bench_user, server->url(), channels, {}});
    if (!connected) fail("connect: " + connected.error());
    // A Connect that succeeds is not yet taken as a live connection: the app is polled every 10
    // ms, 1000 times at most, so for about ten seconds.
    for (int i = 0; i < 1000 && !app->connected(); ++i) std::this_thread::sleep_for(10ms);
    if (!app->connected()) fail("the realtime connection did not come up");

    const json burst = {{"user_id", bench::bench_poster},
                        {"channel_id", bench::bench_channel},
                        {"rate", rate},
                        {"seconds", seconds}};
    auto started = need(server->request("POST", "/__test/burst", burst.dump()));
    if (started.status != 202) fail("start the burst: " + started.body);
    // Taken after the server has accepted the burst, so the request's own time does not lower the
    // rates.
    const Clock::time_point start = Clock::now();
    const long total = seconds * rate;
    std::optional<Clock::time_point> last_offered;
    std::size_t applied = 0;
    for (;;) {
      std::this_thread::sleep_for(1s);
      const json state = json::parse(need(server->request("GET", "/__test/burst", "")).body, nullptr, false);
      const long offered = state.value("posted", 0L);
      // Searches the state's text instead of parsing it, so it relies on JSON written without a
      // space after the colon and on burst bodies that begin with this word.
      applied = count(app->last_state(), R"("body":"burst )");
      // The posts were read before the state, so frames applied in between only make the lag look
      // smaller. With 5000 posted and 4200 applied the lag is 800; a negative difference leaves
      // the maximum as it was.
      figures.most_behind = std::max(figures.most_behind, offered - static_cast<long>(applied));
      // The first poll that finds the burst over fixes both rates, once. Polling each second can
      // stretch the time a little: 30000 posts over 30.5 s give about 984 a second. Both rates
      // share that divisor, so their ratio is unaffected.
      if (!last_offered && !state.value("running", false)) {
        last_offered = Clock::now();
        const double took = std::chrono::duration<double>(*last_offered - start).count();
        figures.offered_per_second = static_cast<double>(offered) / took;
        figures.applied_per_second = static_cast<double>(applied) / took;
      }
      // Leaves only after the end of the burst was seen, so the rates are set by then; frames
      // still outstanding get 120 s more.
      if (last_offered && (static_cast<long>(applied) >= total || Clock::now() - *last_offered > 120s)) break;
    }
    // Tells the two ways out of the loop apart: after a timeout drained_after keeps its -1, which
    // main prints as not all applied.
    if (static_cast<long>(applied) >= total)
      figures.drained_after = std::chrono::duration<double>(Clock::now() - *last_offered).count();
    // Counts the stored messages along with the burst's. With 50000 stored and 30 s at 1000 a
    // second, 80000 are expected.
    figures.held = count(app->last_state(), R"("channel_id":"c-general")");
    figures.expected = static_cast<std::size_t>(stored + total);
    (void)host::engine_request(engine, host::EngineCommand::Disconnect{});
  }
  return figures;
}

}  // namespace

int main() {
  const long seconds = setting("QUELT_BURST_SECONDS", 30);
  const long rate = setting("QUELT_BURST_RATE", 1000);
  std::printf("a burst of %ld message frames a second for %ld s into the open channel\n", rate, seconds);
  bench::print_load();
  for (int stored : {1000, 10000, 50000}) {
    const Figures f = burst_into(stored, seconds, rate);
    // A burst that offered nothing gets ratio 0 instead of a division by zero, and so cannot pass
    // the check below.
    const double ratio = f.offered_per_second > 0 ? f.applied_per_second / f.offered_per_second : 0;
    std::printf("%6d stored: offered %6.0f/s, applied %6.0f/s during the burst (%.2fx the offered rate), at most %ld "
                "frames behind; ",
                stored, f.offered_per_second, f.applied_per_second, ratio, f.most_behind);
    if (f.drained_after >= 0) {
      std::printf("all applied %.1f s after the last frame; ", f.drained_after);
    } else {
      std::printf("NOT all applied 120 s after the last frame; ");
    }
    // Two separate conditions: of 30000 frames offered, 29700 must be applied when the burst is
    // seen to end, and the final count must match exactly, so a surplus fails as a loss does.
    std::printf("the channel holds %zu of %zu messages: %s\n", f.held, f.expected,
                ratio >= 0.99 && f.held == f.expected ? "applied as offered" : "FELL BEHIND or LOST MESSAGES");
  }
  bench::print_load();
  return 0;
}
