// parse_json_value and write_json_value on a page of about 1 MB of message objects, against
// nlohmann/json doing the same work in the same run; the ratios are printed at the end.

#include <quelt/core/json_value.hpp>
#include <quelt/core/json_writer.hpp>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <map>
#include <string>

namespace {

using namespace quelt::core;

// A message page as the server sends it: texts with escapes and non-ASCII letters, integers,
// times, nested records, attachment lists with voice-note samples.
std::string make_page() {
  std::string page = "[";
  for (int i = 0; page.size() < 1000000; ++i) {
    if (i > 0) page += ",";
    const std::string n = std::to_string(i);
    page += R"({"id":"m-)" + n + R"(","channel_id":"c-)" + std::to_string(i % 17) + R"(","author_id":"u-)" +
            std::to_string(i % 29) + R"(","client_msg_id":"0b7c9e1a-)" + n + R"(","seq":)" + std::to_string(1000 + i) +
            R"(,"body":"Привет, \"мир\"! Message number )" + n +
            R"( with a line\nbreak and a tab\t, ünïcödé and an emoji \ud83d\ude00.",)"
            R"("created_at":"2024-01-05T10:00:)" +
            std::to_string(10 + i % 50) + R"(.120Z","edited_at":null,"deleted_at":null,)";
    if (i % 3 == 0) {
      page += R"("reply_to":{"message_id":"m-)" + std::to_string(i / 2) +
              R"(","author_id":"u-3","excerpt":"an earlier message","deleted":false},)";
    } else {
      page += R"("reply_to":null,)";
    }
    page += R"("forwarded_from":null,"attachments":[)";
    if (i % 4 == 0) {
      page += R"({"id":"a-)" + n +
              R"(","kind":"voice","status":"ready","filename":"voice.ogg","mime":"audio/ogg","size":48213,)"
              R"("width":null,"height":null,"duration_ms":5300,"waveform":[0,12,40,97,255,180,64,20,3,0,8,33],)"
              R"("thumb":null,"failed_reason":null})";
    }
    page += "]}";
  }
  page += "]";
  return page;
}

const std::string& page() {
  static const std::string text = make_page();
  return text;
}

void parse_quelt(benchmark::State& state) {
  for (auto _ : state) {
    auto value = parse_json_value(page());
    if (!value) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(page().size()));
}

void parse_nlohmann(benchmark::State& state) {
  for (auto _ : state) {
    auto value = nlohmann::json::parse(page());
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(page().size()));
}

void write_quelt(benchmark::State& state) {
  const JsonValue value = *parse_json_value(page());
  std::size_t size = 0;
  for (auto _ : state) {
    std::string out;
    write_json_value(out, value);
    size = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}

void write_nlohmann(benchmark::State& state) {
  const nlohmann::json value = nlohmann::json::parse(page());
  std::size_t size = 0;
  for (auto _ : state) {
    std::string out = value.dump();
    size = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}

// Repeated, and the best repetition counts: other work on the machine only ever slows a run.
BENCHMARK(parse_quelt)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(parse_nlohmann)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(write_quelt)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(write_nlohmann)->Unit(benchmark::kMillisecond)->Repetitions(5);

// Keeps each benchmark's best time per iteration so that the ratios can be printed afterwards.
class RatioReporter final : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      const std::string name = run.run_name.function_name;
      const double time = run.GetAdjustedRealTime();
      const auto known = times_.find(name);
      if (known == times_.end() || time < known->second) times_[name] = time;
    }
  }

  void print_ratio(const char* what, const std::string& ours, const std::string& theirs) const {
    const auto a = times_.find(ours);
    const auto b = times_.find(theirs);
    if (a == times_.end() || b == times_.end() || a->second <= 0) return;
    std::printf("%s: %.2fx nlohmann/json\n", what, b->second / a->second);
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::printf("page: %zu bytes\n", page().size());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratio("parse_json_value", "parse_quelt", "parse_nlohmann");
  reporter.print_ratio("write_json_value", "write_quelt", "write_nlohmann");
  benchmark::Shutdown();
  return 0;
}
