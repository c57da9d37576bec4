// parse_json_value and write_json_value on a page of about 1 MB of message objects, against
// nlohmann/json doing the same work in the same rounds; the ratios are printed at the end.

#include <quelt/bench/paired_timing.hpp>

#include <quelt/json/json_value.hpp>
#include <quelt/json/json_writer.hpp>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>

namespace {

using namespace quelt::core;
using quelt::bench::PairedRatios;
using quelt::bench::run_paired;

// A message page as the server sends it: texts with escapes and non-ASCII letters, integers,
// times, nested records, attachment lists with voice-note samples.
std::string make_page() {
  std::string page = "[";
  // The size is tested before each object, so the page ends a little over 1,000,000 bytes, with
  // its last object whole.
  for (int i = 0; page.size() < 1000000; ++i) {
    if (i > 0) page += ",";
    const std::string n = std::to_string(i);
    // In raw strings the backslashes reach the page, so the parser has to decode the escaped
    // quotes, the line break, the tab and the emoji's surrogate pair, while the other non-ASCII
    // letters stand unescaped. The seconds run from 10 to 59 and so have two digits.
    page += R"({"id":"m-)" + n + R"(","channel_id":"c-)" + std::to_string(i % 17) + R"(","author_id":"u-)" +
            std::to_string(i % 29) + R"(","client_msg_id":"0b7c9e1a-)" + n + R"(","seq":)" + std::to_string(1000 + i) +
            R"(,"body":"Привет, \"мир\"! Message number )" + n +
            R"( with a line\nbreak and a tab\t, ünïcödé and an emoji \ud83d\ude00.",)"
            R"("created_at":"2024-01-05T10:00:)" +
            std::to_string(10 + i % 50) + R"(.120Z","edited_at":null,"deleted_at":null,)";
    // Every third message is a reply and every fourth has a voice note, so both fall together at
    // 0, 12, 24 and so on.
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

// Built once, on first use. main() asks for its size before the benchmarks run, so building it is
// not timed.
const std::string& page() {
  static const std::string text = make_page();
  return text;
}

void parse(benchmark::State& state) {
  run_paired(
      state,
      [&state] {
        auto value = parse_json_value(page());
        if (!value) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(value);
      },
      [] {
        auto value = nlohmann::json::parse(page());
        benchmark::DoNotOptimize(value);
      });
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(page().size()));
}

void write(benchmark::State& state) {
  // Both documents are parsed once, outside the timed work. Each round then writes into a new
  // string on either side, so both pay for growing it.
  const JsonValue value = *parse_json_value(page());
  const nlohmann::json reference = nlohmann::json::parse(page());
  run_paired(
      state,
      [&value] {
        std::string out;
        write_json_value(out, value);
        benchmark::DoNotOptimize(out);
      },
      [&reference] {
        std::string out = reference.dump();
        benchmark::DoNotOptimize(out);
      });
}

// One round holds the work of both libraries, which the benchmark's own clock would add together;
// UseManualTime makes it report times set by hand instead.
BENCHMARK(parse)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(write)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  quelt::bench::keep_freed_memory();
  std::printf("page: %zu bytes\n", page().size());
  PairedRatios ratios;
  benchmark::RunSpecifiedBenchmarks(&ratios);
  // The second argument is the name under which BENCHMARK registered the function, so the two must
  // change together.
  ratios.print("parse_json_value", "parse", "nlohmann/json");
  ratios.print("write_json_value", "write", "nlohmann/json");
  benchmark::Shutdown();
  return 0;
}
