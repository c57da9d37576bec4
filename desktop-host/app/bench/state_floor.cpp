/*
 * Times how long an engine snapshot takes to reach a listener in the page. One call installs the
 * listener and a page global that holds the arrival time; each measurement then has a helper
 * thread fetch and emit the snapshot while the page waits for that global to be filled. Listening
 * must come first, as the measurement reads the global it creates.
 */
#include "state_floor.hpp"

#include <nlohmann/json.hpp>
#include <quelt/host/engine_handle.hpp>
#include <webview_shell/app.hpp>

#include <charconv>
#include <future>
#include <string>

#include "program_page.hpp"
#include "test_host.hpp"
#include "wall_clock.hpp"

namespace quelt::host::bench {
namespace {

constexpr const char* floor_event = "bench://state";

}  // namespace

Step<void> StateFloor::listen(WebKitWebView* view) {
  const std::string answer = testing::page_eval(view, std::string("const event = ") + nlohmann::json(floor_event).dump() +
                                                          R"JS(;
    const floor = window.__benchFloor = { at: null };
    // The time is taken in the listener itself: the wait below may look later.
    window.__QUELT_SHELL__.listen(event, () => { floor.at = performance.timeOrigin + performance.now(); });
    return 'ok';
  )JS");
  if (answer != "ok") return core::unexpected("listen to the floor's event: " + answer);
  return {};
}

Step<double> StateFloor::measure(WebKitWebView* view) {
  webview_shell::App* app = testing::running_program();
  if (!app) return core::unexpected(std::string("no program is running"));
  // The helper task copies this shared pointer, which keeps the engine handle alive until the task
  // is done.
  const std::shared_ptr<EngineHandle> engine = app->state().get<EngineHandle>();
  if (!engine) return core::unexpected(std::string("no engine to ask for its snapshot"));
  const double asked = wall_clock_ms();
  // The snapshot is awaited off the main thread, whose loop the page's wait below runs.
  std::future<std::string> emitted = std::async(std::launch::async, [engine, app] {
    // An empty string stands for success here; otherwise the task returns the error's text.
    auto snapshot = engine_request(*engine, EngineCommand::State{});
    if (!snapshot) return snapshot.error();
    auto sent = app->emit(floor_event, std::move(*snapshot));
    return sent ? std::string() : sent.error();
  });
  // Looking every 25 ms does not coarsen the result, because the listener recorded the time.
  // Resetting it to null makes the next measurement wait for its own event.
  const std::string answer = testing::page_eval(view, R"JS(
    const floor = window.__benchFloor;
    const end = Date.now() + 10000;
    while (floor.at === null && Date.now() < end) await new Promise((r) => setTimeout(r, 25));
    const at = floor.at;
    floor.at = null;
    return at === null ? 'no floor event' : String(at);
  )JS");
  // Checked before the page's answer, so a failed snapshot is reported as itself and not as the
  // missing event it leads to.
  if (const std::string failed = emitted.get(); !failed.empty()) return core::unexpected("the floor's snapshot: " + failed);
  double parsed = 0;
  const auto [end, error] = std::from_chars(answer.data(), answer.data() + answer.size(), parsed);
  // The whole answer must be a number; the page's text for a missing event fails here and becomes
  // the error.
  if (answer.empty() || error != std::errc() || end != answer.data() + answer.size()) {
    return core::unexpected("the floor: " + answer);
  }
  // Both times count from the epoch: asked at 1000 and noted at 1042.5 gives 42.5 ms.
  return parsed - asked;
}

}  // namespace quelt::host::bench
