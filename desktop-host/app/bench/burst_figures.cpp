/*
 * Measures how fast the window shows a flood of messages, and prints the figures against their
 * goals. The parent starts one child process for each target channel; the child seeds a fake
 * server, runs the program against it and drives the page in a fixed order: sign-in, full load,
 * idle reference, burst, a post by the user, then the floor. The reference and the burst are
 * posted from a second thread while the main thread waits in the page. Times from both sides are
 * subtracted from each other, so they have to come from the same wall clock.
 */
#include "burst_figures.hpp"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <tuple>
#include <utility>

#include <quelt/host/engine_handle.hpp>
#include <quelt/testing/fake_server_process.hpp>
#include <webview_shell/app.hpp>

#include "bench_seed.hpp"
#include "child_runs.hpp"
#include "latency.hpp"
#include "machine_load.hpp"
#include "program_page.hpp"
#include "program_steps.hpp"
#include "state_floor.hpp"
#include "test_host.hpp"
#include "wall_clock.hpp"

namespace quelt::host::bench {
namespace {

using nlohmann::json;

constexpr int rate = 200;
constexpr int seconds = 10;
// 200 a second for 10 s make 2000: the badge to wait for, and one more than the number in the last
// row's text, which counts from 0.
constexpr int total = rate * seconds;
constexpr const char* other_channel = "c-random";
constexpr const char* other_channel_name = "random";
constexpr int settle_ms = 2000;  // after reading the whole channel, before the reference
constexpr double shown_goal_ms = 1000;
constexpr double after_goal_ms = 200;
constexpr int floors = 5;  // of the state right after the post, for its median

// Page script lines: `now()` on the wall clock that wall_clock_ms() reads, `lastRow(text)`
// whether the open feed's last row shows the text, and `shownAt(test)`, the time of the first
// drawn frame at which the test holds ("missed" after two minutes).
constexpr std::string_view helpers = R"JS(
  const now = () => performance.timeOrigin + performance.now();
  const lastRow = (text) => [...document.querySelectorAll('.chat-pane .msg .text')].at(-1)?.textContent === text;
  const shownAt = async (test) => {
    const limit = now() + 120000;
    for (;;) {
      if (test()) return String(now());
      if (now() > limit) return 'missed';
      await new Promise((r) => requestAnimationFrame(r));
    }
  };
)JS";

// The helpers are put in front of the body within one script, so each body can use `now`,
// `lastRow` and `shownAt` without defining them.
std::string in_page(WebKitWebView* view, const std::string& body) {
  return testing::page_eval(view, std::string(helpers) + body);
}

// A time the page gave, or nothing when it did not show in time.
Step<std::optional<double>> time_of(const std::string& answer, std::string_view step) {
  // Not showing in time is a finding and no failure: the step succeeds with an empty optional,
  // which ends up as null in the report.
  if (answer == "missed") return std::optional<double>();
  double value = 0;
  const auto [end, error] = std::from_chars(answer.data(), answer.data() + answer.size(), value);
  // The whole answer must be a number, so a page message such as "no composer" becomes part of the
  // error's text.
  if (answer.empty() || error != std::errc() || end != answer.data() + answer.size()) {
    return core::unexpected(std::string(step) + ": " + answer);
  }
  return std::optional<double>(value);
}

Step<std::optional<double>> last_row_at(WebKitWebView* view, const std::string& text) {
  // Dumping the text as JSON gives a quoted and escaped script literal, so quotes in a message
  // cannot end the string early.
  return time_of(in_page(view, "return shownAt(() => lastRow(" + json(text).dump() + "));"), "the last row");
}

Step<std::optional<double>> count_at(WebKitWebView* view, const std::string& channel_name, int count) {
  // The count goes in as a string because it is compared with the badge's text. Only the exact
  // count matches: while the badge says 1999, the wait for 2000 goes on.
  const std::string script =
      "const name = " + json(channel_name).dump() + ", count = " + json(std::to_string(count)).dump() + ";" + R"JS(
    return shownAt(() => [...document.querySelectorAll('.channel-list button.row')].some(
      (row) => row.querySelector('.name')?.textContent?.trim() === name && row.querySelector('.badge')?.textContent === count));
  )JS";
  return time_of(in_page(view, script), "the count");
}

// Posts as the user through the composer: from the Enter to the row.
Step<std::optional<double>> posted_shown_after(WebKitWebView* view, const std::string& body) {
  // The clock starts after the text is in the field and just before Enter, and both times are the
  // page's, so the result is a duration, not a time of day. The input event is sent because
  // setting the value from script fires none.
  const std::string script = "const body = " + json(body).dump() + ";" + R"JS(
    const area = document.querySelector('.chat-pane textarea');
    if (!area) return 'no composer';
    area.focus();
    area.value = body;
    area.dispatchEvent(new Event('input', { bubbles: true }));
    const sent = now();
    area.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
    const at = await shownAt(() => lastRow(body));
    return at === 'missed' ? at : String(Number(at) - sent);
  )JS";
  return time_of(in_page(view, script), "the post after the burst");
}

// Runs `post` on another thread while the page waits for what it shows (the wait runs this
// thread's main loop, which carries the frames into the page); gives when `post` said it ended.
template <typename Shown>
Step<std::pair<double, std::optional<double>>> while_posting(const std::function<Step<double>()>& post, Shown shown) {
  // The post starts first and the page wait follows on this thread. The future is collected before
  // either result is checked, so the posting thread's work is over by then, and its error is
  // reported ahead of the page's.
  std::future<Step<double>> ended = std::async(std::launch::async, post);
  Step<std::optional<double>> at = shown();
  Step<double> end = ended.get();
  if (!end) return core::unexpected(end.error());
  if (!at) return core::unexpected(at.error());
  return std::pair(*end, *at);
}

Step<double> post_reference(const core::testing::FakeServerProcess& server) {
  // Taken before the request, so the reference includes the message's way to the server; run_burst
  // gives the time after its last post instead.
  const double sent = wall_clock_ms();
  auto reply =
      server.request("POST", "/__test/messages",
                     json{{"user_id", bench_poster}, {"channel_id", bench_channel}, {"body", "reference"}}.dump());
  if (!reply || reply->status != 201) {
    return core::unexpected("the reference post: " + (reply ? reply->body : reply.error()));
  }
  return sent;
}

// Starts the burst and waits until the server has posted its last message; gives when.
Step<double> run_burst(const core::testing::FakeServerProcess& server, const std::string& channel_id) {
  const json burst = {{"user_id", bench_poster}, {"channel_id", channel_id}, {"rate", rate}, {"seconds", seconds}};
  auto begun = server.request("POST", "/__test/burst", burst.dump());
  if (!begun || begun->status != 202) return core::unexpected("the burst: " + (begun ? begun->body : begun.error()));
  // Polled with pauses of 5 ms, so the end is noticed up to a pause and a request late. A status
  // without the field counts as still running.
  for (;;) {
    auto status = server.request("GET", "/__test/burst", {});
    if (!status || status->status != 200)
      return core::unexpected("the burst's status: " + (status ? status->body : status.error()));
    const json running = json::parse(status->body, nullptr, false);
    if (!running.is_object()) return core::unexpected("the burst's status: " + status->body);
    if (!running.value("running", true)) return wall_clock_ms();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// A post ended at 5000 and a row at 5350 give 350.
json since(double from, const std::optional<double>& at) { return at ? json(*at - from) : json(nullptr); }

// Starts noting in the page when each engine state arrives, for the states figure below, and
// keeping the last one, for newest_state_taken.
Step<void> note_states(WebKitWebView* view) {
  // The list and the last state sit on `window` because later calls of in_page read them.
  const std::string answer = in_page(view, R"JS(
    const states = (window.__burstStates = []);
    window.__QUELT_SHELL__.listen('engine://state', (state) => {
      states.push(now());
      window.__burstLastState = state;
    });
    return 'ok';
  )JS");
  if (answer != "ok") return core::unexpected("note the states: " + answer);
  return {};
}

// How many states the page was handed from `from_ms` on, and when the last came.
Step<json> states_since(WebKitWebView* view, double from_ms) {
  const json states = json::parse(in_page(view, "return JSON.stringify(window.__burstStates);"), nullptr, false);
  if (!states.is_array()) return core::unexpected(std::string("the states noted"));
  int count = 0;
  // With no state in the range the count is 0 and the last time is `from_ms` itself, so the caller
  // still gets a number.
  double last = from_ms;
  for (const json& at : states) {
    if (!at.is_number() || at.get<double>() < from_ms) continue;
    ++count;
    last = at.get<double>();
  }
  return json{{"count", count}, {"last", last}};
}

// Waits until the last state the page was handed is the engine's current snapshot: the page has
// taken the newest state and none is on its way (for at most ten seconds). Both sides are read
// back through the page's own JSON, so the comparison is of contents, not of spelling.
Step<void> newest_state_taken(WebKitWebView* view) {
  webview_shell::App* app = testing::running_program();
  if (!app) return core::unexpected(std::string("no program is running"));
  const std::shared_ptr<EngineHandle> engine = app->state().get<EngineHandle>();
  if (!engine) return core::unexpected(std::string("no engine to ask for its snapshot"));
  const double limit = wall_clock_ms() + 10000;
  for (;;) {
    // Asked anew on each round, since the engine's state can change while the page waits.
    auto snapshot = engine_request(*engine, EngineCommand::State{});
    if (!snapshot) return core::unexpected("the engine's snapshot: " + snapshot.error());
    const std::string answer = in_page(view, "const newest = " + json(*snapshot).dump() + ";" + R"JS(
      const taken = () => JSON.stringify(window.__burstLastState) === JSON.stringify(JSON.parse(newest));
      if (taken()) return 'taken';
      // Until the next state comes (one that was on its way), then the engine is asked again.
      const count = window.__burstStates.length, end = now() + 1000;
      while (window.__burstStates.length === count && now() < end) await new Promise((r) => setTimeout(r, 10));
      return 'not yet';
    )JS");
    if (answer == "taken") return {};
    if (answer != "not yet") return core::unexpected("the newest state: " + answer);
    // Checked after the page's wait of up to a second, so the ten seconds can be overrun by about
    // that much.
    if (wall_clock_ms() > limit) return core::unexpected(std::string("the page never took the engine's newest state"));
  }
}

Step<json> measure(WebKitWebView* view, const core::testing::FakeServerProcess& server, const std::string& channel_id) {
  if (Step<void> signed_in = sign_in(view); !signed_in) return core::unexpected(signed_in.error());
  if (Step<void> opened = open_channel(view, bench_channel_name, bench_channel); !opened) {
    return core::unexpected(opened.error());
  }
  if (Step<void> loaded = load_whole_channel(view, bench_channel); !loaded) return core::unexpected(loaded.error());
  Step<std::int64_t> stored = messages_held(view, bench_channel);
  if (!stored) return core::unexpected(stored.error());
  idle(view, settle_ms);

  // The reference runs before note_states and with the channel idle, so neither the burst nor the
  // listener weighs on it.
  auto reference =
      while_posting([&] { return post_reference(server); }, [&] { return last_row_at(view, "reference"); });
  if (!reference) return core::unexpected(reference.error());
  if (!reference->second) return core::unexpected(std::string("the reference message never showed"));

  if (Step<void> noting = note_states(view); !noting) return core::unexpected(noting.error());
  const double begun = wall_clock_ms();
  const bool into_open = channel_id == bench_channel;
  auto shown = while_posting([&] { return run_burst(server, channel_id); },
                             [&] {
                               return into_open ? last_row_at(view, "burst " + std::to_string(total - 1))
                                                : count_at(view, other_channel_name, total);
                             });
  if (!shown) return core::unexpected(shown.error());

  // Read before the user's own post, so that the states it causes are not counted as the burst's.
  Step<json> states = states_since(view, begun);
  if (!states) return core::unexpected(states.error());
  // The composer is the open channel's, so this post lands in the bench channel even when the
  // burst went into the other one.
  Step<std::optional<double>> after = posted_shown_after(view, "after the burst into " + channel_id);
  if (!after) return core::unexpected(after.error());
  // The post's row comes with a whole state: what it cannot beat is that state's way into the page.
  // The post's later states are let through first, so that the floor measures no queue.
  if (Step<void> quiet = newest_state_taken(view); !quiet) return core::unexpected(quiet.error());
  StateFloor floor;
  if (Step<void> listening = floor.listen(view); !listening) return core::unexpected(listening.error());
  std::vector<double> floor_ms;
  // The middle of five measurements is reported, so a single slow one does not set the floor.
  for (int i = 0; i < floors; ++i) {
    Step<double> measured = floor.measure(view);
    if (!measured) return core::unexpected(measured.error());
    floor_ms.push_back(*measured);
  }
  // `shown` and `last_state` count from the burst's end as run_burst saw it. A last state that
  // came before that end gives a negative number: 4900 against 5000 is -100.
  return json{{"stored", *stored},
              {"reference", *reference->second - reference->first},
              {"shown", since(shown->first, shown->second)},
              {"after", *after ? json(**after) : json(nullptr)},
              {"floor", percentiles(std::move(floor_ms)).p50},
              {"states", (*states)["count"]},
              {"last_state", (*states)["last"].get<double>() - shown->first}};
}

// Null stands for a wait that ran out and is printed as missed. The goal is compared with the
// unrounded value, so 200.4 against 200 prints as 200 ms and MISSED.
std::string figure(const json& value, double goal_ms) {
  if (!value.is_number())
    return "not shown within 2 min  (goal <= " + std::to_string(static_cast<int>(goal_ms)) + " ms): MISSED";
  const double ms = value.get<double>();
  char line[96];
  std::snprintf(line, sizeof line, "%6.0f ms  (goal <= %.0f ms): %s", ms, goal_ms, ms <= goal_ms ? "met" : "MISSED");
  return line;
}

}  // namespace

core::Result<json, std::string> burst_child(const std::string& stored, const std::string& channel_id) {
  int count = 0;
  const auto [end, error] = std::from_chars(stored.data(), stored.data() + stored.size(), count);
  if (error != std::errc() || end != stored.data() + stored.size() || count < 1) {
    return core::unexpected("not a count: " + stored);
  }
  // Both arguments are checked before the server is started, so a bad call fails without starting
  // anything.
  if (channel_id != bench_channel && channel_id != other_channel)
    return core::unexpected("no such channel: " + channel_id);
  auto started = core::testing::FakeServerProcess::start();
  if (!started) return core::unexpected(started.error());
  const core::testing::FakeServerProcess& server = **started;
  if (auto seeded = seed_bench_account(server, count); !seeded) return core::unexpected(seeded.error());
  // Starts as an error and is overwritten by the callback, so a program that ends without running
  // its page cannot pass for a measured one. The callback returns an empty string either way;
  // measure's own error travels in `measured`.
  Step<json> measured = core::unexpected(std::string("the program did not run its page"));
  auto ran = testing::run_program(server.url(), {}, [&](WebKitWebView* view) {
    measured = measure(view, server, channel_id);
    return std::string();
  });
  if (!ran) return core::unexpected(ran.error());
  return measured;
}

core::Result<void, std::string> print_burst_figures(int stored, const std::filesystem::path& result_file) {
  for (const auto& [label, channel_id, what] : {std::tuple{"into another channel", other_channel, "count"},
                                                std::tuple{"into the open channel", bench_channel, "last row"}}) {
    // One result file serves both runs in turn, as run_child removes it before each start.
    auto run = run_child({"--burst", std::to_string(stored), channel_id}, result_file);
    if (!run) return core::unexpected(run.error());
    const json finding = json::parse(run->finding, nullptr, false);
    // The reference is required to be a number because measure fails when it does not show, while
    // `shown` and `after` may be null and are left to figure().
    if (!finding.is_object() || !finding["reference"].is_number())
      return core::unexpected("the burst reported " + run->finding);
    std::printf("desktop, %d at %d/s %s, %lld messages stored; ", total, rate, label,
                static_cast<long long>(finding.value("stored", 0)));
    print_load();
    std::printf("  one idle message into the open channel  %6.0f ms  (reference)\n",
                finding["reference"].get<double>());
    std::printf("  %-8s shown after the last post      %s\n", what, figure(finding["shown"], shown_goal_ms).c_str());
    std::printf("  a message posted right after, shown     %s\n", figure(finding["after"], after_goal_ms).c_str());
    std::printf("  its state's floor, right after          %6.0f ms  (reference: the snapshot written, carried into the "
                "page and parsed)\n",
                finding.value("floor", 0.0));
    std::printf(
        "  (the page was handed %d engine states from the burst's start to the figure, the last %.0f ms after the last "
        "post)\n",
        finding.value("states", 0), finding.value("last_state", 0.0));
  }
  return {};
}

}  // namespace quelt::host::bench
