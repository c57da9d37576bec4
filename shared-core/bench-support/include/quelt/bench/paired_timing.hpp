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

// Register with ->UseManualTime().
template <typename Ours, typename Reference>
void run_paired(benchmark::State& state, Ours ours, Reference reference) {
  std::vector<double> ours_seconds;
  std::vector<double> reference_seconds;
  bool ours_first = true;
  for (auto _ : state) {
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

// The console report, and each paired benchmark's ratio kept for the summary.
class PairedRatios final : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const auto ratio = run.counters.find("ratio");
      if (run.run_type == Run::RT_Iteration && ratio != run.counters.end()) {
        ratios_[run.run_name.function_name] = ratio->second.value;
      }
    }
  }

  void print(const char* what, const std::string& benchmark, const char* reference) const {
    const auto found = ratios_.find(benchmark);
    if (found == ratios_.end()) return;
    std::printf("%s: %.2fx the speed of %s\n", what, found->second, reference);
  }

 private:
  std::map<std::string, double> ratios_;
};

}  // namespace quelt::bench
