/*
 * Measures how long a posted message takes to reach the page, by running the program's window on
 * this thread beside a fake server. The entry point starts and seeds the server, then hands
 * run_program a callback that drives the page and fills the figures by reference. Each round posts
 * from a second thread, waits for the row, looks up the same message on the reference socket, lets
 * the page settle and measures the floor. The first failure ends the run and drops the figures
 * gathered so far.
 */
#include "frame_latency.hpp"

#include <nlohmann/json.hpp>

#include <future>
#include <thread>

#include <quelt/testing/fake_server_process.hpp>

#include "bench_seed.hpp"
#include "program_page.hpp"
#include "program_steps.hpp"
#include "reference_socket.hpp"
#include "state_floor.hpp"
#include "wall_clock.hpp"

namespace quelt::host::bench {
namespace {

using nlohmann::json;

// How long no engine state must come after a frame before the next: the page's read mark and
// the state that follows it are done by then, so that every frame meets a quiet program.
constexpr int quiet_ms = 250;

// What the posting thread hands back; `reply` starts as an error, so no reply has to be made up
// before the request ends.
struct Post {
  double sent_ms = 0;
  core::Result<core::testing::FakeServerReply, std::string> reply = core::unexpected(std::string());
};

Step<void> measure(WebKitWebView* view, const core::testing::FakeServerProcess& server, int frames,
                   StateFloor& floor, FrameLatency& latency) {
  if (Step<void> signed_in = sign_in(view); !signed_in) return signed_in;
  if (Step<void> opened = open_channel(view, bench_channel_name, bench_channel); !opened) return opened;
  if (Step<void> loaded = load_whole_channel(view, bench_channel); !loaded) return core::unexpected(loaded.error());
  Step<std::int64_t> stored = messages_held(view, bench_channel);
  if (!stored) return core::unexpected(stored.error());
  latency.stored = *stored;
  auto token = server.sign_in(bench_email, bench_password);
  if (!token) return core::unexpected(token.error());
  auto reference = ReferenceSocket::open(server.url(), *token, bench_channel);
  if (!reference) return core::unexpected(reference.error());
  // The reference socket, the row watch and the floor's listener are all in place before the first
  // post, or the first frame could pass unseen.
  if (Step<void> watching = watch_chat_rows(view); !watching) return watching;
  if (Step<void> listening = floor.listen(view); !listening) return listening;
  wait_until_quiet(view, 1000);

  for (int i = 0; i < frames; ++i) {
    // The text differs for each frame, since the page's wait is given it to tell this row from the
    // others: "Bench frame 1 on 1000", then "Bench frame 2 on 1000".
    const std::string body = "Bench frame " + std::to_string(i) + " on " + std::to_string(*stored);
    // Taken before the thread starts, so it does not miss an early row; the figures subtract
    // `sent_ms` instead, which leaves out the thread's start.
    const double since = wall_clock_ms();
    // Posted from another thread: the page's wait runs this thread's main loop meanwhile,
    // which carries the frame from the engine into the page.
    std::future<Post> posted = std::async(std::launch::async, [&server, &body] {
      Post post;
      post.sent_ms = wall_clock_ms();
      post.reply =
          server.request("POST", "/__test/messages",
                         json{{"user_id", bench_poster}, {"channel_id", bench_channel}, {"body", body}}.dump());
      return post;
    });
    Step<FrameInPage> row = frame_in_page(view, body, since);
    // Collected before `row` is checked, so that a refused post is reported as itself and not as
    // the missing row it causes.
    Post post = posted.get();
    if (!post.reply || post.reply->status != 201) {
      return core::unexpected("post " + std::to_string(i) + ": " +
                              (post.reply ? post.reply->body : post.reply.error()));
    }
    if (!row) return core::unexpected(row.error() + " (frame " + std::to_string(i) + ")");
    const std::string id = json::parse(post.reply->body, nullptr, false).value("id", "");
    std::optional<double> arrived = (*reference)->arrival(id);
    // The second socket may get the frame later than the page does, so it has about a second (100
    // waits of 10 ms).
    for (int tries = 0; !arrived && tries < 100; ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      arrived = (*reference)->arrival(id);
    }
    if (!arrived) return core::unexpected("the reference socket got no frame for " + id);
    // With a post at 5000, the state at 5012 and the row at 5020, `to_state` gets 12 and `to_dom`
    // 20.
    latency.to_dom.push_back(row->row_added - post.sent_ms);
    latency.to_state.push_back(row->state_handed - post.sent_ms);
    latency.to_socket.push_back(*arrived - post.sent_ms);
    wait_until_quiet(view, quiet_ms);
    Step<double> floor_ms = floor.measure(view);
    if (!floor_ms) return core::unexpected(floor_ms.error() + " (frame " + std::to_string(i) + ")");
    latency.floor.push_back(*floor_ms);
  }
  return {};
}

}  // namespace

core::Result<FrameLatency, std::string> measure_frame_latency(int stored, int frames) {
  auto started = core::testing::FakeServerProcess::start();
  if (!started) return core::unexpected(started.error());
  const core::testing::FakeServerProcess& server = **started;
  if (auto seeded = seed_bench_account(server, stored); !seeded) return core::unexpected(seeded.error());

  FrameLatency latency;
  StateFloor floor;
  // Starts as a failure, so a run that ends without calling the callback is not taken for a
  // measurement.
  Step<void> measured = core::unexpected(std::string("the program did not run its page"));
  auto ran = testing::run_program(
      server.url(), {},
      [&](WebKitWebView* view) {
        measured = measure(view, server, frames, floor, latency);
        return std::string();
      });
  if (!ran) return core::unexpected(ran.error());
  if (!measured) return core::unexpected(measured.error());
  return latency;
}

}  // namespace quelt::host::bench
