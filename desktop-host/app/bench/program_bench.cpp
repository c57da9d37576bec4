// The whole program's figures, each beside a reference measured in the same run: a realtime
// frame's way into the page's DOM, a burst's, the cold start to the painted channel list, the memory of
// the program with its web processes, and the size of the embedded front end. The program is
// the composition quelt-desktop runs (the window tests' harness), on the X server in DISPLAY,
// against the fake server as a child. It prints each figure with its goal, and ends with status
// 0 once every figure is measured, whether or not the goals are met. Last comes a soak, 30 minutes
// of ordinary use (QUELT_BENCH_SOAK_MINUTES sets its length; 0 leaves it out). QUELT_BENCH_FIGURES
// names the figures to run, comma-separated (start, memory, frames, burst, soak); unset runs them all.

#include <nlohmann/json.hpp>
#include <quelt/host/frontend_assets.hpp>
#include <quelt/testing/fake_server_process.hpp>
#include <quelt/testing/temporary_folder.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench_seed.hpp"
#include "burst_figures.hpp"
#include "machine_load.hpp"
#include "child_runs.hpp"
#include "latency.hpp"

namespace {

using namespace quelt::host::bench;
using nlohmann::json;

constexpr int frames = 200;
constexpr int starts = 5;  // measured cold starts, after one that warms the disk cache
constexpr int memory_messages = 2000;
constexpr int burst_stored = 10000;
constexpr double kib_per_mb = 1e6 / 1024;  // goals count in decimal megabytes and kilobytes

const char* verdict(bool met) { return met ? "met" : "MISSED"; }

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "program_bench: %s\n", what.c_str());
  std::exit(1);
}

template <typename T>
T need(quelt::core::Result<T, std::string> result) {
  if (!result) fail(result.error());
  return std::move(*result);
}

void need(quelt::core::Result<void, std::string> result) {
  if (!result) fail(result.error());
}

double median(std::vector<double> values) { return percentiles(std::move(values)).p50; }

std::vector<double> times_of(const json& finding, const char* key) {
  std::vector<double> times;
  for (const json& time : finding[key]) times.push_back(time.get<double>());
  return times;
}

// `goal_ms`: an absolute goal beside the floor's, where there is one.
void frame_figures(int stored, std::optional<double> goal_ms, const std::filesystem::path& result) {
  const ChildRun run = need(run_child({"--frames", std::to_string(stored), std::to_string(frames)}, result));
  const json finding = json::parse(run.finding, nullptr, false);
  if (!finding.is_object()) fail("the frame run reported " + run.finding);
  const Percentiles socket = percentiles(times_of(finding, "to_socket"));
  const Percentiles state = percentiles(times_of(finding, "to_state"));
  const Percentiles dom = percentiles(times_of(finding, "to_dom"));
  const Percentiles floor = percentiles(times_of(finding, "floor"));
  std::printf("frame to DOM, %lld messages stored, all in the open channel, %d frames; ",
              static_cast<long long>(finding.value("stored", 0)), frames);
  print_load();
  std::printf("  to a second socket of the account (reference)  p50 %6.1f ms  p99 %6.1f ms\n", socket.p50, socket.p99);
  std::printf("  the state's floor (reference): the snapshot written, carried into the page and parsed there\n");
  std::printf("                                                 p50 %6.1f ms  p99 %6.1f ms\n", floor.p50, floor.p99);
  std::printf("  to the engine state in the page's stores       p50 %6.1f ms  p99 %6.1f ms\n", state.p50, state.p99);
  const double ratio = floor.p50 > 0 ? dom.p50 / floor.p50 : 0;
  std::printf("  to the new row in the page's DOM               p50 %6.1f ms  p99 %6.1f ms  %.2fx the floor, goal <= 1.5x: %s\n",
              dom.p50, dom.p99, ratio, verdict(floor.p50 > 0 && ratio <= 1.5));
  if (goal_ms) {
    std::printf("                                                 goal p50 < %.0f ms on a quiet machine: %s\n", *goal_ms,
                verdict(dom.p50 < *goal_ms));
  }
}

struct Start {
  double painted_after_ms = 0;
  double first_paint_after_ms = 0;  // the boot tile's, where the run reports one
  json finding;
};

Start start_once(std::vector<std::string> arguments, const std::filesystem::path& result) {
  ChildRun run = need(run_child(std::move(arguments), result));
  json finding = json::parse(run.finding, nullptr, false);
  if (!finding.is_object() || !finding["painted"].is_number()) fail("a start reported " + run.finding);
  const double first_paint = finding.value("first_paint", finding["painted"].get<double>());
  return {finding["painted"].get<double>() - run.started_ms, first_paint - run.started_ms, finding};
}

// When a start's page began to load, in ms after its process was started: the program's from its
// timeline, a reference page's from its report.
double navigation_after_ms(const Start& start) {
  const json& finding = start.finding;
  const auto timeline = finding.find("timeline");
  const json& points = timeline != finding.end() && timeline->is_object() ? *timeline : finding;
  const auto origin = points.find("origin");
  if (origin == points.end() || !origin->is_number()) fail("a start reported no navigation: " + finding.dump());
  return origin->get<double>() - (finding.at("painted").get<double>() - start.painted_after_ms);
}

// QUELT_BENCH_TIMELINE set: one line per start, each point in ms after the process was started.
void print_timeline(const Start& start, const Start& empty) {
  // A const json's operator[] on a missing key is undefined: every point is looked up with find.
  const auto entry = [](const json& object, const char* key) -> const json* {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
  };
  const json* timeline = entry(start.finding, "timeline");
  if (timeline == nullptr || !timeline->is_object()) return;
  const double started = start.finding["painted"].get<double>() - start.painted_after_ms;
  // A point the page did not report prints as nan.
  const auto after = [&entry, started](const json& object, const char* key) {
    const json* at = entry(object, key);
    return at != nullptr && at->is_number() ? at->get<double>() - started : std::nan("");
  };
  std::printf("    navigation %.0f, host page %.0f, interactive %.0f, loaded %.0f;", after(*timeline, "origin"),
              after(*timeline, "response"), after(*timeline, "interactive"), after(*timeline, "loaded"));
  for (const char* list : {"files", "marks"}) {
    const json* points = entry(*timeline, list);
    if (points == nullptr || !points->is_array()) continue;
    for (const json& point : *points) {
      if (!point.is_object()) continue;
      const std::string name = point.value("name", std::string("?"));
      if (entry(point, "at") != nullptr) {
        std::printf(" %s %.0f;", name.c_str(), after(point, "at"));
      } else {
        std::printf(" %s %.0f-%.0f;", name.c_str(), after(point, "start"), after(point, "end"));
      }
    }
  }
  std::printf(" tile %.0f, list %.0f\n", start.first_paint_after_ms, start.painted_after_ms);
  const double empty_started = empty.finding["painted"].get<double>() - empty.painted_after_ms;
  std::printf("    the empty window: navigation %.0f, painted %.0f\n",
              empty.finding.value("origin", 0.0) - empty_started, empty.painted_after_ms);
}

std::string processes_of(const json& finding) {
  std::string names;
  for (const json& process : finding["processes"]) {
    names += (names.empty() ? "" : ", ") + process.value("name", "?") + " " +
             std::to_string(process.value("pss_kib", 0) / 1024) + " MiB";
  }
  return names;
}

double megabytes(const json& finding) { return finding.value("pss_kib", 0.0) / kib_per_mb; }

double anonymous_megabytes(const json& finding) { return finding.value("anonymous_kib", 0.0) / kib_per_mb; }

// Memory with a long channel open, beside an empty window's taken right after it: how much of
// the libraries' pages count as the processes' own depends on what else maps them meanwhile.
void memory_figures(const quelt::core::testing::FakeServerProcess& server, const std::filesystem::path& result) {
  need(seed_bench_account(server, memory_messages));
  const json memory = json::parse(need(run_child({"--memory", server.url()}, result)).finding, nullptr, false);
  if (!memory.is_object()) fail("the memory run reported nothing readable");
  const json empty = start_once(empty_window_role(), result).finding;
  const double over_empty = megabytes(memory) - megabytes(empty);
  std::printf("memory: PSS of the program and every process it started; ");
  print_load();
  std::printf("  empty web-view window (reference)  %6.1f MB  (%s)\n", megabytes(empty), processes_of(empty).c_str());
  std::printf("  %lld messages stored, channel open  %6.1f MB  (%s)\n", static_cast<long long>(memory.value("stored", 0)),
              megabytes(memory), processes_of(memory).c_str());
  std::printf("                                     %+6.1f MB beside the reference, goal <= +60 MB: %s\n", over_empty,
              verdict(over_empty <= 60));
  std::printf("  of it anonymous (heaps, script heap, stacks; the part other web views on the machine do not move)\n");
  std::printf("    empty web-view window %6.1f MB, the program %6.1f MB: %+6.1f MB\n", anonymous_megabytes(empty),
              anonymous_megabytes(memory), anonymous_megabytes(memory) - anonymous_megabytes(empty));
  if (memory.contains("resident_once_kib") && empty.contains("resident_once_kib")) {
    const double once = memory.value("resident_once_kib", 0.0) / kib_per_mb;
    const double empty_once = empty.value("resident_once_kib", 0.0) / kib_per_mb;
    std::printf("  resident pages counted once (the PSS with no other process mapping the same pages)\n");
    std::printf("    empty web-view window %6.1f MB, the program %6.1f MB: %+6.1f MB\n", empty_once, once,
                once - empty_once);
  }
}

// Whether QUELT_BENCH_FIGURES asks for `figure`; every figure when it is unset or empty.
bool wanted(std::string_view figure) {
  const char* text = std::getenv("QUELT_BENCH_FIGURES");
  if (!text || !*text) return true;
  std::string_view rest(text);
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    if (rest.substr(0, comma) == figure) return true;
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  return false;
}

// Cold starts of the signed-in program on the demo data, beside an empty window's.
void start_figures(const quelt::core::testing::FakeServerProcess& server, const std::filesystem::path& work,
                   const std::filesystem::path& result) {
  need(seed_demo(server));
  const std::string home = (work / "home").string();
  need(run_child({"--sign-in", server.url(), home}, result));
  // What the program's first screen costs this web view without the program's script: the
  // painted screen copied as a page, loaded as the empty window's is.
  const std::filesystem::path copy = work / "first-screen.html";
  const json copied = json::parse(need(run_child({"--capture", server.url(), home, copy.string()}, result)).finding,
                                  nullptr, false);
  if (!copied.is_object()) fail("the copy of the first screen reported nothing readable");
  std::vector<double> program_starts, tile_starts, empty_starts, static_starts, later_navigations;
  for (int i = 0; i <= starts; ++i) {
    const Start program = start_once({"--cold-start", server.url(), home}, result);
    const Start empty = start_once(empty_window_role(), result);
    const Start still = start_once(static_window_role(copy), result);
    if (i == 0) continue;  // warms the disk cache
    if (std::getenv("QUELT_BENCH_TIMELINE")) print_timeline(program, empty);
    later_navigations.push_back(navigation_after_ms(program) - navigation_after_ms(empty));
    program_starts.push_back(program.painted_after_ms);
    tile_starts.push_back(program.first_paint_after_ms);
    empty_starts.push_back(empty.painted_after_ms);
    static_starts.push_back(still.painted_after_ms);
  }
  const double start_ratio = median(program_starts) / median(empty_starts);
  std::printf("cold start (warm disk cache) to the first paint, median of %d process starts; ", starts);
  print_load();
  std::printf("  empty web-view window (reference)     %6.0f ms\n", median(empty_starts));
  const double tile_ratio = median(tile_starts) / median(empty_starts);
  std::printf("  the boot tile's first paint           %6.0f ms  (slowest %.0f ms)  %.2fx the reference, goal <= 1.3x: %s\n",
              median(tile_starts), *std::max_element(tile_starts.begin(), tile_starts.end()), tile_ratio,
              verdict(tile_ratio <= 1.3));
  std::printf("  the messenger's channel list painted  %6.0f ms  (slowest %.0f ms)  %.2fx the reference, goal <= 1.3x: %s\n",
              median(program_starts), *std::max_element(program_starts.begin(), program_starts.end()), start_ratio,
              verdict(start_ratio <= 1.3));
  // What this screen costs in this program without its script: the screen itself, and the host's
  // start before its page begins to load.
  const double later = median(later_navigations);
  const double floor_ms = median(static_starts) + later;
  std::printf("    the same first screen as a page without script (%d elements, %d images): %.0f ms, %.2fx the reference\n",
              copied.value("elements", 0), copied.value("images", 0), median(static_starts),
              median(static_starts) / median(empty_starts));
  std::printf("    the program's page begins to load %+.0f ms after the empty window's: with it the screen without\n"
              "    script is %.2fx, which leaves %.0f ms of the goal for the page's script, its requests and catch-up\n",
              later, floor_ms / median(empty_starts), 1.3 * median(empty_starts) - floor_ms);
}

// QUELT_BENCH_SOAK_MINUTES: how long the soak runs (30 by default; 0 leaves it out).
int soak_minutes() {
  const char* text = std::getenv("QUELT_BENCH_SOAK_MINUTES");
  if (!text || !*text) return 30;
  int minutes = 0;
  const std::string_view value(text);
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), minutes);
  if (error != std::errc() || end != value.data() + value.size() || minutes < 0) {
    fail("QUELT_BENCH_SOAK_MINUTES is not a number of minutes: " + std::string(value));
  }
  return minutes;
}

void soak_figures(const quelt::core::testing::FakeServerProcess& server, int minutes,
                  const std::filesystem::path& result) {
  if (minutes == 0) return;
  need(seed_bench_account(server, memory_messages));
  const json soak =
      json::parse(need(run_child({"--soak", server.url(), std::to_string(minutes)}, result)).finding, nullptr, false);
  if (!soak.is_object() || !soak["early"].is_object() || !soak["late"].is_object()) {
    fail("the soak reported nothing readable");
  }
  const double early = megabytes(soak["early"]), late = megabytes(soak["late"]);
  const double early_own = soak["early"].value("private_kib", 0.0) / kib_per_mb;
  const double late_own = soak["late"].value("private_kib", 0.0) / kib_per_mb;
  std::printf("soak: a message every second in the open channel, another channel every minute; ");
  print_load();
  std::printf("  PSS after %2d minutes (reference)  %6.1f MB  (%s)\n", soak.value("early_minutes", 0), early,
              processes_of(soak["early"]).c_str());
  std::printf("  PSS after %2d minutes              %6.1f MB  (%s)\n", soak.value("minutes", 0), late,
              processes_of(soak["late"]).c_str());
  std::printf("                                    %+5.1f %% beside the reference, goal <= +10 %%: %s\n",
              (late / early - 1) * 100, verdict(late <= early * 1.1));
  // PSS moves with whatever else maps the same libraries meanwhile (other web views on the machine).
  std::printf("  the processes' own (private) memory %6.1f MB after %d minutes, %6.1f MB at the end: %+5.1f %%\n",
              early_own, soak.value("early_minutes", 0), late_own, (late_own / early_own - 1) * 100);
  if (const int failed = soak.value("failed_posts", 0)) std::printf("  (%d of bob's posts failed)\n", failed);
}

}  // namespace

int main(int argc, char** argv) {
  // As the window tests have them: no accessibility bus, no stored GTK settings.
  setenv("NO_AT_BRIDGE", "1", 0);
  setenv("GSETTINGS_BACKEND", "memory", 0);
  if (const std::optional<int> status = run_as_child(argc, argv)) return *status;
  if (!std::getenv("DISPLAY")) fail("no DISPLAY: scripts/bench starts an X server when none is set");
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  print_load();

  // The embedded front end, as the program holds it.
  std::size_t raw = 0, brotli = 0, wasm = 0;
  for (const quelt::host::EmbeddedFile& file : quelt::host::embedded_frontend_assets().files) {
    raw += file.size;
    brotli += file.brotli.size();
    if (file.path.ends_with(".wasm")) wasm += file.brotli.size();
  }
  std::printf("embedded front end (each file Brotli-compressed as the program embeds it)\n");
  std::printf("  uncompressed (reference)  %7.1f kB\n", static_cast<double>(raw) / 1000);
  std::printf(
      "  Brotli                    %7.1f kB (%.1f KiB), of it the WebAssembly module %.1f kB  goal < 250 kB: %s\n",
      static_cast<double>(brotli) / 1000, static_cast<double>(brotli) / 1024, static_cast<double>(wasm) / 1000,
      verdict(brotli < 250000));

  auto server = need(quelt::core::testing::FakeServerProcess::start());
  quelt::core::testing::TemporaryFolder work;
  const std::filesystem::path result = work.path() / "finding.json";

  if (wanted("start")) start_figures(*server, work.path(), result);
  if (wanted("memory")) memory_figures(*server, result);
  if (wanted("frames")) {
    frame_figures(1000, 15.0, result);
    frame_figures(10000, std::nullopt, result);
    frame_figures(50000, std::nullopt, result);
  }
  if (wanted("burst")) need(print_burst_figures(burst_stored, result));
  if (wanted("soak")) soak_figures(*server, soak_minutes(), result);
  return 0;
}
