// parse_json_value and write_json_value on the three public corpora (twitter, citm_catalog,
// canada), each against RapidJSON in full-precision mode, simdjson's DOM and nlohmann/json
// doing the same work in the same rounds. The corpora are read from QUELT_BENCH_CORPORA, or
// else from ../shared/bench-corpora beside the project; the benchmark says so and does nothing
// when they are not there.

#include <quelt/bench/paired_timing.hpp>

#include <quelt/json/json_value.hpp>
#include <quelt/json/json_writer.hpp>

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <simdjson.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace quelt::core;
using quelt::bench::PairedRatios;
using quelt::bench::run_paired;

const char* const corpora[] = {"twitter", "citm_catalog", "canada"};

// QUELT_SOURCE_DIR has to be a string literal set by the build, as the path is joined to it by
// literal concatenation.
std::string corpus_folder() {
  if (const char* folder = std::getenv("QUELT_BENCH_CORPORA")) return folder;
  return QUELT_SOURCE_DIR "/../shared/bench-corpora";
}

// The corpus text, or empty when it cannot be read.
const std::string& corpus(const std::string& name) {
  // Each file is read once and kept. A missing one is kept as an empty text too, and the returned
  // references stay valid because inserting into a std::map does not move its entries.
  static std::map<std::string, std::string> texts;
  auto found = texts.find(name);
  if (found != texts.end()) return found->second;
  std::ifstream file(corpus_folder() + "/" + name + ".json", std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return texts.emplace(name, text.str()).first->second;
}

// A failed parse marks the benchmark as skipped with an error, so that the time of a parse cut
// short does not pass for a result.
void parse_ours(benchmark::State& state, const std::string& text) {
  auto value = parse_json_value(text);
  if (!value) state.SkipWithError("parse failed");
  benchmark::DoNotOptimize(value);
}

void parse_against_rapidjson(benchmark::State& state, const std::string& text) {
  run_paired(
      state, [&] { parse_ours(state, text); },
      [&] {
        rapidjson::Document document;
        // RapidJSON's default number conversion is quicker but can miss the nearest double by a
        // few units in the last place; this flag makes it exact.
        document.Parse<rapidjson::kParseFullPrecisionFlag>(text.data(), text.size());
        benchmark::DoNotOptimize(document);
      });
}

void parse_against_simdjson(benchmark::State& state, const std::string& text) {
  // Both are made once, outside the timed work: the parser keeps its buffers from round to round,
  // and the padded copy gives simdjson the spare bytes it may read past the end of the text. An
  // element points into its parser, so it is good only until the next parse.
  simdjson::dom::parser parser;
  const simdjson::padded_string padded(text);
  run_paired(
      state, [&] { parse_ours(state, text); },
      [&] {
        simdjson::dom::element element;
        if (parser.parse(padded).get(element) != simdjson::SUCCESS) state.SkipWithError("simdjson parse failed");
        benchmark::DoNotOptimize(element);
      });
}

void parse_against_nlohmann(benchmark::State& state, const std::string& text) {
  run_paired(
      state, [&] { parse_ours(state, text); },
      [&] {
        auto value = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(value);
      });
}

// Every writer appends the same compact text of the same document to an output it keeps from
// round to round, so that none pays for growing its buffer after the first round.
void write_ours(const JsonValue& value, std::string& out) {
  out.clear();
  write_json_value(out, value);
  benchmark::DoNotOptimize(out.data());
}

// Both documents are built before the timing starts, so that the rounds hold writing alone.
void write_against_rapidjson(benchmark::State& state, const std::string& text) {
  const JsonValue value = *parse_json_value(text);
  rapidjson::Document document;
  document.Parse<rapidjson::kParseFullPrecisionFlag>(text.data(), text.size());
  std::string out;
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  run_paired(
      state, [&] { write_ours(value, out); },
      [&] {
        buffer.Clear();
        // A Writer takes one complete root value; Reset lets it start another. Clear() above
        // empties the buffer but keeps its memory.
        writer.Reset(buffer);
        document.Accept(writer);
        benchmark::DoNotOptimize(buffer.GetString());
      });
}

void write_against_simdjson(benchmark::State& state, const std::string& text) {
  const JsonValue value = *parse_json_value(text);
  simdjson::dom::parser parser;
  simdjson::dom::element element;
  // The element refers to memory inside the parser, which therefore has to live as long as the
  // rounds use it; the padded text is needed only during the parse.
  if (parser.parse(simdjson::padded_string(text)).get(element) != simdjson::SUCCESS) {
    state.SkipWithError("simdjson parse failed");
    return;
  }
  std::string out;
  // What simdjson::minify does, with the builder kept.
  simdjson::internal::string_builder<> builder;
  run_paired(
      state, [&] { write_ours(value, out); },
      [&] {
        builder.clear();
        builder.append(element);
        benchmark::DoNotOptimize(builder.str().data());
      });
}

void write_against_nlohmann(benchmark::State& state, const std::string& text) {
  const JsonValue value = *parse_json_value(text);
  const nlohmann::json reference = nlohmann::json::parse(text);
  std::string out;
  std::string theirs;
  // What dump() does, into a kept text.
  nlohmann::detail::serializer<nlohmann::json> serializer(nlohmann::detail::output_adapter<char>(theirs), ' ');
  run_paired(
      state, [&] { write_ours(value, out); },
      [&] {
        // The serializer appends to this text through its adapter, so without the clearing each
        // round would add another copy.
        theirs.clear();
        // The arguments mean no pretty-printing, no escaping of non-ASCII characters and no
        // indentation, which gives compact text.
        serializer.dump(reference, false, false, 0);
        benchmark::DoNotOptimize(theirs.data());
      });
}

// One comparison to run. main() takes the first five letters of the name as the verb of the
// printed line, so a name has to begin with "parse" or "write".
struct Pairing {
  const char* name;
  void (*run)(benchmark::State&, const std::string&);
  const char* reference;
};
const Pairing pairings[] = {
    {"parse_vs_rapidjson", parse_against_rapidjson, "RapidJSON (full precision)"},
    {"parse_vs_simdjson", parse_against_simdjson, "simdjson"},
    {"parse_vs_nlohmann", parse_against_nlohmann, "nlohmann/json"},
    {"write_vs_rapidjson", write_against_rapidjson, "RapidJSON"},
    {"write_vs_simdjson", write_against_simdjson, "simdjson"},
    {"write_vs_nlohmann", write_against_nlohmann, "nlohmann/json"},
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  quelt::bench::keep_freed_memory();
  std::vector<std::string> present;
  for (const char* name : corpora) {
    if (corpus(name).empty()) {
      std::printf("corpus %s not found in %s: not timed\n", name, corpus_folder().c_str());
      continue;
    }
    present.push_back(name);
    for (const Pairing& pairing : pairings) {
      // The lambda holds its own copy of the name, and the text comes from the cache that the
      // check above filled, so no file is read while timing. A registered name, such as
      // parse_vs_simdjson/canada, is put together again below to find its result.
      benchmark::RegisterBenchmark(
          (std::string(pairing.name) + "/" + name).c_str(),
          [run = pairing.run, name = std::string(name)](benchmark::State& state) { run(state, corpus(name)); })
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    }
  }
  PairedRatios ratios;
  benchmark::RunSpecifiedBenchmarks(&ratios);
  for (const std::string& name : present) {
    for (const Pairing& pairing : pairings) {
      const std::string what = std::string(pairing.name).substr(0, 5) + " of " + name;
      const std::string benchmark = std::string(pairing.name) + "/" + name;
      // The pairing is recognised by its function; only those with RapidJSON have a goal, the
      // ratio 1.0. For parse_vs_rapidjson on canada the label is "parse of canada".
      if (pairing.run == parse_against_rapidjson || pairing.run == write_against_rapidjson) {
        ratios.print_ratio_goal(what.c_str(), benchmark, pairing.reference, 1.0);
      } else {
        ratios.print(what.c_str(), benchmark, pairing.reference);
      }
    }
  }
  benchmark::Shutdown();
  return 0;
}
