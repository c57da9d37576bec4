// Reading a server page into ServerMessage records and writing an engine snapshot, each
// against nlohmann/json doing the same work in the same rounds (parsing the same bytes into its
// DOM; dumping a DOM of the same data), and the page's reading also against RapidJSON's
// full-precision DOM parse of the same bytes. The ratios are printed at the end.

#include <quelt/bench/paired_timing.hpp>

#include <quelt/records/engine_snapshot.hpp>
#include <quelt/records/server_message.hpp>

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace quelt::core;
using quelt::bench::PairedRatios;
using quelt::bench::run_paired;

constexpr int page_messages = 4000;
// The snapshot holds more messages than the page, so make_snapshot goes through the page two and a
// half times.
constexpr int snapshot_messages = 10000;
// Shared by the page and the snapshot, so the channel ids in the messages, c-0 to c-49, all exist
// among the snapshot's channels.
constexpr int channel_count = 50;

// A page as the server sends it: escapes, non-ASCII letters, times, replies, forwards and
// attachments (every message has at least one; voice notes carry their samples).
std::string make_page() {
  std::string page = "[";
  // The counter drives all the variation, so each run builds the same bytes: message 0 is a reply
  // and a forward with a voice note, while message 1 has only its photo.
  for (int i = 0; i < page_messages; ++i) {
    if (i > 0) page += ",";
    const std::string n = std::to_string(i);
    // The raw literals keep their backslashes, so the JSON holds escapes for the reader to decode
    // next to plain UTF-8 letters. Seconds run from 10 to 59, which keeps them at two digits:
    // message 49 gets 59 and message 50 starts again at 10.
    page += R"({"id":"m-)" + n + R"(","channel_id":"c-)" + std::to_string(i % channel_count) + R"(","author_id":"u-)" +
            std::to_string(i % 29) + R"(","client_msg_id":"6f1c2a7e-4b1d-4c55-9d0e-)" + n + R"(","seq":)" +
            std::to_string(1000 + i) + R"(,"body":"Привет, \"мир\"! Message )" + n +
            R"( with a line\nbreak, ünïcödé and \ud83d\ude00.","created_at":"2024-01-05T10:00:)" +
            std::to_string(10 + i % 50) + R"(.120Z","edited_at":null,"deleted_at":null,)";
    page += i % 3 == 0 ? R"("reply_to":{"message_id":"m-1","author_id":"u-3","excerpt":"earlier","deleted":false},)"
                       : R"("reply_to":null,)";
    page +=
        i % 7 == 0
            ? R"("forwarded_from":{"message_id":"m-2","author_id":"u-4","author_name":"Анна","created_at":"2023-12-31T23:00:00Z"},)"
            : R"("forwarded_from":null,)";
    page += R"("attachments":[{"id":"a-)" + n +
            R"(","kind":"photo","status":"ready","filename":"photo.jpg","mime":"image/jpeg","size":248213,)"
            R"("width":1280,"height":960,"duration_ms":null,"waveform":null,"thumb":"t","failed_reason":null})";
    if (i % 4 == 0) {
      // The comma comes first because the photo is always ahead of the voice note in the array.
      page += R"(,{"id":"v-)" + n +
              R"(","kind":"voice","status":"ready","filename":"voice.ogg","mime":"audio/ogg","size":48213,)"
              R"("width":null,"height":null,"duration_ms":5300,"waveform":[0,12,40,97,255,180,64,20,3,0,8,33],)"
              R"("thumb":null,"failed_reason":null})";
    }
    page += "]}";
  }
  page += "]";
  return page;
}

// Built on first use and kept for the process, so the readers being compared parse the same
// buffer.
const std::string& page() {
  static const std::string text = make_page();
  return text;
}

// Fills the snapshot from the parsed page, so its messages carry the same texts, replies, forwards
// and attachments as the page.
EngineSnapshot make_snapshot() {
  EngineSnapshot snapshot;
  for (int c = 0; c < channel_count; ++c) {
    snapshot.channels.push_back(
        {"c-" + std::to_string(c), c % 5 == 0 ? "" : "w-1", "канал " + std::to_string(c), "public"});
    snapshot.unread["c-" + std::to_string(c)] = c + 1;
    if (c % 3 == 0) snapshot.mentions["c-" + std::to_string(c)] = 1;
  }
  for (int u = 0; u < 40; ++u) snapshot.online_users.push_back("u-" + std::to_string(u));
  // The loop below dereferences the result, so make_page has to yield text that the reader
  // accepts.
  auto messages = parse_server_messages(page());
  for (int i = 0; i < snapshot_messages; ++i) {
    const ServerMessage& server = (*messages)[static_cast<std::size_t>(i % page_messages)];
    Message message;
    message.id = server.id;
    message.channel_id = server.channel_id;
    message.author_id = server.author_id;
    // The page repeats, so the counter is appended to keep the client ids distinct: messages 0 and
    // 4000 both start from the page's first message.
    message.client_msg_id = server.client_msg_id + "-" + std::to_string(i);
    message.seq = i;
    message.body = server.body;
    // One message in 50 is still sending, 200 of the 10000, so both names occur in the written
    // text.
    message.status = i % 50 == 0 ? MessageStatus::sending : MessageStatus::sent;
    message.created_at = server.created_at;
    message.reply_to = server.reply_to;
    message.forwarded_from = server.forwarded_from;
    message.attachments = server.attachments;
    snapshot.messages.push_back(std::move(message));
  }
  return snapshot;
}

const EngineSnapshot& snapshot() {
  static const EngineSnapshot value = make_snapshot();
  return value;
}

// An absent value becomes an explicit null, so the records in the DOM keep their full set of keys.
nlohmann::json optional_text(const std::optional<std::string>& text) { return text ? nlohmann::json(*text) : nullptr; }
// The time is formatted while the DOM is built, so the timed dump finds it as ready text.
nlohmann::json optional_time(const std::optional<Timestamp>& time) {
  return time ? nlohmann::json(format_rfc3339_z(*time)) : nullptr;
}
template <typename T>
nlohmann::json optional_number(const std::optional<T>& number) {
  return number ? nlohmann::json(*number) : nullptr;
}

// The same data as nlohmann/json's DOM, keys in the snapshot's order (ordered_json keeps it).
nlohmann::ordered_json snapshot_dom(const EngineSnapshot& s) {
  nlohmann::ordered_json root = nlohmann::ordered_json::object();
  // ordered_json keeps its members in a vector, so adding another key can move them. The reference
  // is used only until the next key is added to root.
  auto& channels = root["channels"] = nlohmann::ordered_json::array();
  for (const Channel& c : s.channels) {
    // A braced list of pairs that each start with a string becomes a JSON object, not an array of
    // arrays.
    channels.push_back({{"id", c.id}, {"workspace_id", c.workspace_id}, {"name", c.name}, {"kind", c.kind}});
  }
  auto& messages = root["messages"] = nlohmann::ordered_json::array();
  for (const Message& m : s.messages) {
    nlohmann::ordered_json attachments = nlohmann::ordered_json::array();
    for (const Attachment& a : m.attachments) {
      attachments.push_back({{"id", a.id},
                             {"kind", a.kind},
                             {"status", a.status},
                             {"filename", a.filename},
                             {"mime", a.mime},
                             {"size", a.size},
                             {"width", optional_number(a.width)},
                             {"height", optional_number(a.height)},
                             {"duration_ms", optional_number(a.duration_ms)},
                             {"waveform", a.waveform ? nlohmann::json(*a.waveform) : nullptr},
                             {"thumb", optional_text(a.thumb)},
                             {"failed_reason", optional_text(a.failed_reason)}});
    }
    nlohmann::ordered_json reply = nullptr;
    if (m.reply_to) {
      reply = {{"message_id", m.reply_to->message_id},
               {"author_id", optional_text(m.reply_to->author_id)},
               {"excerpt", m.reply_to->excerpt},
               {"deleted", m.reply_to->deleted}};
    }
    nlohmann::ordered_json forward = nullptr;
    if (m.forwarded_from) {
      forward = {{"message_id", optional_text(m.forwarded_from->message_id)},
                 {"author_id", m.forwarded_from->author_id},
                 {"author_name", m.forwarded_from->author_name},
                 {"created_at", optional_time(m.forwarded_from->created_at)}};
    }
    // The status value indexes the name table, so the table has to follow the enum's order:
    // sending is 0, sent is 1.
    messages.push_back({{"id", optional_text(m.id)},
                        {"channel_id", m.channel_id},
                        {"author_id", m.author_id},
                        {"client_msg_id", m.client_msg_id},
                        {"seq", m.seq},
                        {"body", m.body},
                        {"status", JsonNames<MessageStatus>::names[static_cast<std::size_t>(m.status)]},
                        {"created_at", optional_time(m.created_at)},
                        {"edited_at", optional_time(m.edited_at)},
                        {"deleted_at", optional_time(m.deleted_at)},
                        {"reply_to", reply},
                        {"forwarded_from", forward},
                        {"attachments", attachments},
                        {"sticker_id", optional_text(m.sticker_id)}});
  }
  root["online_users"] = s.online_users;
  root["unread"] = s.unread;
  root["mentions"] = s.mentions;
  return root;
}

const nlohmann::ordered_json& snapshot_reference() {
  static const nlohmann::ordered_json value = snapshot_dom(snapshot());
  return value;
}

// The record side of both page benchmarks. A page that does not parse marks the run as failed, so
// an early error cannot pass for a fast reading. The messages are destroyed before the function
// returns, as the DOMs are on the other side.
void read_page_records(benchmark::State& state) {
  auto messages = parse_server_messages(page());
  if (!messages) state.SkipWithError(messages.error().text().c_str());
  // Keeps the compiler from dropping a result that nothing else reads.
  benchmark::DoNotOptimize(messages);
}

void read_page(benchmark::State& state) {
  run_paired(
      state, [&state] { read_page_records(state); },
      [] {
        auto value = nlohmann::json::parse(page());
        benchmark::DoNotOptimize(value);
      });
  // The byte count takes the page once for each iteration, not once for each of the two readers.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(page().size()));
}

void read_page_vs_rapidjson(benchmark::State& state) {
  run_paired(
      state, [&state] { read_page_records(state); },
      [] {
        rapidjson::Document document;
        // The flag asks for exactly rounded floating-point numbers, at some cost in speed. The
        // length is passed along, so the parse does not depend on a terminating NUL.
        document.Parse<rapidjson::kParseFullPrecisionFlag>(page().data(), page().size());
        benchmark::DoNotOptimize(document);
      });
}

void write_snapshot(benchmark::State& state) {
  const EngineSnapshot& value = snapshot();
  // Fetched before the paired rounds start, so building the DOM does not count against dump().
  const nlohmann::ordered_json& reference = snapshot_reference();
  run_paired(
      state,
      [&value] {
        // A new string each time, so this side pays for growing its output from nothing, as dump()
        // does with the string it returns.
        std::string out;
        serialize_engine_snapshot(out, value);
        benchmark::DoNotOptimize(out);
      },
      [&reference] {
        std::string out = reference.dump();
        benchmark::DoNotOptimize(out);
      });
}

// Manual time makes the library use the durations reported by the benchmark instead of its own
// clock. main passes these function names when printing the ratios, so renaming one means changing
// it there too.
BENCHMARK(read_page)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(read_page_vs_rapidjson)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(write_snapshot)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize has already taken the flags it knows out of argv; anything left over is reported
  // and ends the run with 1.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  quelt::bench::keep_freed_memory();
  std::string written;
  // Gives the size printed below, and also builds the page and the snapshot before the first
  // benchmark runs.
  serialize_engine_snapshot(written, snapshot());
  std::printf("server page: %d messages, %zu bytes; snapshot: %d messages, %zu bytes\n", page_messages, page().size(),
              snapshot_messages, written.size());
  PairedRatios ratios;
  // The ratios object serves as the reporter and collects the runs here, so the prints have to
  // come after this call.
  benchmark::RunSpecifiedBenchmarks(&ratios);
  ratios.print("server page into ServerMessage records", "read_page", "nlohmann/json");
  ratios.print_ratio_goal("server page into ServerMessage records", "read_page_vs_rapidjson",
                          "RapidJSON's full-precision parse of the same bytes", 1.5);
  ratios.print("engine snapshot written", "write_snapshot", "nlohmann/json");
  benchmark::Shutdown();
  return 0;
}
