#pragma once

// Our code and its reference timed in the same rounds: each round runs both, in alternating
// order, so that load on the machine falls on both alike. The ratio is that of the two median
// round times; the benchmark's own time is ours. PairedRatios prints the ratios after the run.
// Call keep_freed_memory() first.

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace quelt::bench {

// Outputs of a megabyte and more would otherwise get fresh pages from the system in some rounds
// and not in others, depending on what the other side freed last: page faults would then
// weigh more than the work measured. Freed memory stays with the process instead.
inline void keep_freed_memory() {
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

template <typename Work>
double seconds_of(Work& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double median(std::vector<double>& values) {
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// Register with ->UseManualTime(). `prepare` runs untimed before each round, for work whose
// input is used up (rows inserted once).
template <typename Prepare, typename Ours, typename Reference>
void run_paired(benchmark::State& state, Prepare prepare, Ours ours, Reference reference) {
  std::vector<double> ours_seconds;
  std::vector<double> reference_seconds;
  bool ours_first = true;
  for (auto _ : state) {
    prepare();
    double mine = 0;
    double theirs = 0;
    if (ours_first) {
      mine = seconds_of(ours);
      theirs = seconds_of(reference);
    } else {
      theirs = seconds_of(reference);
      mine = seconds_of(ours);
    }
    ours_first = !ours_first;
    state.SetIterationTime(mine);
    ours_seconds.push_back(mine);
    reference_seconds.push_back(theirs);
  }
  if (ours_seconds.empty()) return;
  const double mine = median(ours_seconds);
  const double theirs = median(reference_seconds);
  state.counters["ours_ms"] = mine * 1000;
  state.counters["reference_ms"] = theirs * 1000;
  state.counters["ratio"] = mine > 0 ? theirs / mine : 0;
}

template <typename Ours, typename Reference>
void run_paired(benchmark::State& state, Ours ours, Reference reference) {
  run_paired(
      state, [] {}, std::move(ours), std::move(reference));
}

// The console report, and each benchmark's counters kept for the summary. A benchmark is named
// by its function, and its argument after a slash ("hydrate/10000").
class PairedRatios final : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      std::string name = run.run_name.function_name;
      if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
      for (const auto& [counter, value] : run.counters) counters_[name][counter] = value.value;
    }
  }

  void print(const char* what, const std::string& benchmark, const char* reference) const {
    if (const double* ratio = counter(benchmark, "ratio")) {
      std::printf("%s: %.2fx the speed of %s\n", what, *ratio, reference);
    }
  }

  // One line for a goal on a counter in milliseconds: the figure, the limit and whether it holds.
  void print_goal(const char* what, const std::string& benchmark, const char* name, double limit_ms) const {
    if (const double* ms = counter(benchmark, name)) {
      std::printf("%s: %.2f ms (goal under %.0f ms: %s)\n", what, *ms, limit_ms, *ms < limit_ms ? "met" : "NOT met");
    }
  }
  // One line for a goal on the ratio: at least `at_least` times the reference's speed.
  void print_ratio_goal(const char* what, const std::string& benchmark, const char* reference, double at_least) const {
    if (const double* ratio = counter(benchmark, "ratio")) {
      std::printf("%s: %.2fx the speed of %s (goal at least %.2fx: %s)\n", what, *ratio, reference, at_least,
                  *ratio >= at_least ? "met" : "NOT met");
    }
  }

  const double* counter(const std::string& benchmark, const std::string& name) const {
    const auto run = counters_.find(benchmark);
    if (run == counters_.end()) return nullptr;
    const auto found = run->second.find(name);
    return found == run->second.end() ? nullptr : &found->second;
  }

 private:
  std::map<std::string, std::map<std::string, double>> counters_;
};

}  // namespace quelt::bench
