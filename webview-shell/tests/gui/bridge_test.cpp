// The bridge as a page sees it: invoke, listen, the order of events and replies, the
// permission check, the origin gate and the navigation lock.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <webview_shell/plugins/process.hpp>

#include "page_harness.hpp"

namespace webview_shell {
namespace {

constexpr const char* bridge_page = R"HTML(<!doctype html><html><meta charset="utf-8"><body><script>
(async () => {
  const shell = window.__QUELT_SHELL__;
  const result = { hasShell: !!shell };
  try {
    const log = [];
    const stop = shell.listen('test://tick', (payload) => log.push('event:' + payload.n));
    result.echo = await shell.invoke('echo', { a: 1, s: 'привет' });
    try { await shell.invoke('fail'); } catch (e) { result.failure = e; result.failureType = typeof e; }
    try { await shell.invoke('no_such'); } catch (e) { result.notFound = e; }
    try { await shell.invoke('plugin:process|exit', { code: 3 }); } catch (e) { result.acl = e; }
    result.burst = await shell.invoke('burst');
    log.push('reply:' + result.burst);
    stop();
    await shell.invoke('burst');
    result.log = log;
    try { shell.listen('bad name', () => {}); } catch (e) { result.badName = e.constructor.name; }
    result.mediaUrl = shell.fileSourceUrl('a b/c', 'plain-scheme');
  } catch (e) {
    result.unexpected = String(e);
  }
  await shell.invoke('report', result);
})();
</script></body></html>)HTML";

TEST(Bridge, InvokeListenAndTheirOrder) {
  AppBuilder builder;
  builder.plugin(process_plugin());
  auto config = testing::page_config({{"/index.html", bridge_page}});
  config.capability.allowed["plugin:process|restart"] = Grant{{"main"}};
  int bursts = 0;
  auto run = testing::run_pages(builder, std::move(config), [&bursts](App& app, Invoke& call) {
    const std::string& command = call.request.command;
    if (command == "echo") {
      call.responder.resolve(call.request.args_json);
    } else if (command == "fail") {
      call.responder.reject("it failed: \"quoted\"");
    } else if (command == "burst") {
      // As an asynchronous command: events and the reply leave a worker thread in order.
      int base = 10 * bursts++;
      app.runtime().spawn([&app, base, responder = std::move(call.responder)]() mutable {
        for (int i = 1; i <= 3; ++i) (void)app.emit("test://tick", "{\"n\":" + std::to_string(base + i) + "}");
        responder.resolve("\"done\"");
        (void)app.emit("test://tick", "{\"n\":" + std::to_string(base + 4) + "}");
      });
    } else {
      return false;
    }
    return true;
  });
  ASSERT_TRUE(run.built) << run.error;
  ASSERT_EQ(run.exit_code, 0) << run.error;
  auto report = nlohmann::json::parse(run.report);
  EXPECT_EQ(report.value("unexpected", ""), "");
  EXPECT_TRUE(report["hasShell"]);
  EXPECT_EQ(report["echo"], nlohmann::json::parse(R"({"a":1,"s":"привет"})"));
  EXPECT_EQ(report["failure"], "it failed: \"quoted\"");
  EXPECT_EQ(report["failureType"], "string");
  EXPECT_EQ(report["notFound"], "Command no_such not found");
  EXPECT_EQ(report["acl"], "Command plugin:process|exit not allowed by ACL");
  EXPECT_EQ(report["burst"], "done");
  EXPECT_EQ(report["log"], nlohmann::json::parse(R"(["event:1","event:2","event:3","reply:done"])"));
  EXPECT_EQ(report["badName"], "TypeError");
  EXPECT_EQ(report["mediaUrl"], "plain-scheme://localhost/a%20b%2Fc");
}

// What the host hands the page is text: a byte that is not UTF-8, a NUL among them, arrives as
// U+FFFD, the rest as it was, in events as in replies.
constexpr const char* text_page = R"HTML(<!doctype html><html><meta charset="utf-8"><body><script>
(async () => {
  const shell = window.__QUELT_SHELL__;
  const events = [];
  shell.listen('test://text', (payload) => events.push(payload));
  const replies = [];
  for (const which of ['odd', 'nul', 'plain']) {
    try { replies.push(await shell.invoke('text', { which })); } catch (e) { replies.push('rejected: ' + e); }
  }
  await shell.invoke('report', { events, replies });
})();
</script></body></html>)HTML";

TEST(Bridge, TextThatIsNotUtf8ArrivesWithReplacementCharacters) {
  AppBuilder builder;
  auto run =
      testing::run_pages(builder, testing::page_config({{"/index.html", text_page}}), [](App& app, Invoke& call) {
        if (call.request.command != "text") return false;
        const std::string which = nlohmann::json::parse(call.request.args_json).value("which", "");
        const std::string text = which == "odd"   ? std::string("\"a\xff\xfe b\"")
                                 : which == "nul" ? std::string("\"c\0d\"", 5)
                                                  : std::string("\"привет\"");
        (void)app.emit("test://text", text);
        call.responder.resolve(text);
        return true;
      });
  ASSERT_EQ(run.exit_code, 0) << run.error;
  const auto expected = nlohmann::json::parse(R"(["a\ufffd\ufffd b", "c\ufffdd", "привет"])");
  auto report = nlohmann::json::parse(run.report);
  EXPECT_EQ(report["events"], expected);
  EXPECT_EQ(report["replies"], expected);
}

// The page's listener takes a while; the command's reply is the time at which the shell reported
// the event taken.
constexpr const char* taken_page = R"HTML(<!doctype html><html><meta charset="utf-8"><body><script>
(async () => {
  const shell = window.__QUELT_SHELL__;
  const now = () => performance.timeOrigin + performance.now();
  const result = { listened: [] };
  shell.listen('test://slow', (payload) => {
    const until = now() + 100;
    while (now() < until) {}
    result.listened.push({ n: payload.n, endedAt: now() });
  });
  try {
    result.takenAt = await shell.invoke('emit_taken', { event: 'test://slow', n: 1 });
    result.unheardTakenAt = await shell.invoke('emit_taken', { event: 'test://unheard', n: 2 });
  } catch (e) {
    result.unexpected = String(e);
  }
  await shell.invoke('report', result);
})();
</script></body></html>)HTML";

double wall_clock_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

TEST(Bridge, AnEventIsTakenOnceAfterThePagesListenersRan) {
  AppBuilder builder;
  std::atomic<int> taken_calls{0};
  auto run = testing::run_pages(
      builder, testing::page_config({{"/index.html", taken_page}}), [&taken_calls](App& app, Invoke& call) {
        if (call.request.command != "emit_taken") return false;
        const auto args = nlohmann::json::parse(call.request.args_json);
        auto responder = std::make_shared<InvokeResponder>(std::move(call.responder));
        const auto emitted = app.emit(args["event"].get<std::string>(), nlohmann::json{{"n", args["n"]}}.dump(),
                                      [&taken_calls, responder] {
                                        ++taken_calls;
                                        responder->resolve(nlohmann::json(wall_clock_ms()).dump());
                                      });
        if (!emitted) responder->reject(emitted.error());
        return true;
      });
  ASSERT_TRUE(run.built) << run.error;
  ASSERT_EQ(run.exit_code, 0) << run.error;
  auto report = nlohmann::json::parse(run.report);
  EXPECT_EQ(report.value("unexpected", ""), "");
  ASSERT_EQ(report["listened"].size(), 1u);
  EXPECT_EQ(report["listened"][0]["n"], 1);
  // The same clock on both sides, in milliseconds with fractions.
  EXPECT_GE(report["takenAt"].get<double>(), report["listened"][0]["endedAt"].get<double>() - 1);
  EXPECT_TRUE(report["unheardTakenAt"].is_number());
  EXPECT_EQ(taken_calls.load(), 2);
}

// The page leaves (navigates or reloads) from inside a listener and says so, while the states
// after it are on their way. The leaving page tells the host of every state it hears once it
// began to leave; the page after it reports the states it heard.
std::string leaving_page(const std::string& leave) {
  return R"HTML(<!doctype html><html><meta charset="utf-8"><body><script>
(async () => {
  const shell = window.__QUELT_SHELL__;
  const entry = performance.getEntriesByType('navigation')[0];
  if (!location.pathname.endsWith('/second.html') && !(entry && entry.type === 'reload')) {
    let left = false;
    const leave = () => {
      left = true;
      )HTML" +
         leave + R"HTML(;
      shell.invoke('leaving');
    };
    shell.listen('test://state', (payload) => {
      if (left) {
        shell.invoke('heard_while_leaving', payload);
      } else {
        leave();
      }
    });
    shell.listen('test://leave', leave);
    await shell.invoke('begin');
    return;
  }
  const heard = [];
  shell.listen('test://state', (payload) => heard.push(payload.n));
  try {
    const newest = await shell.invoke('ready');
    await shell.invoke('report', { heard, newest });
  } catch (e) {
    await shell.invoke('report', { unexpected: String(e) });
  }
})();
</script></body></html>)HTML";
}

// States paced as the program's state watcher paces them: one at a time, each after the page
// took the one before, the newest published meanwhile next. Until the page is ready, each
// taken state publishes the next (a stream across the page's leaving, up to a bound).
class PacedStates : public std::enable_shared_from_this<PacedStates> {
 public:
  explicit PacedStates(App& app) : app_(app) {}

  void publish_next() {
    int n = 0;
    {
      std::lock_guard lock(mutex_);
      n = ++newest_;
      if (in_flight_) return;
      in_flight_ = true;
    }
    deliver(n);
  }
  // Publishes the next state; `taken(newest)` is called once it, or a newer one, was taken.
  void ready(std::function<void(int)> taken) {
    {
      std::lock_guard lock(mutex_);
      ready_ = std::move(taken);
    }
    publish_next();
  }
  // How many times each state's taken callback was called, by state.
  std::map<int, int> taken_counts() {
    std::lock_guard lock(mutex_);
    return taken_;
  }

 private:
  static constexpr int streamed = 50;

  void deliver(int n) {
    // A call still open when the round's window is destroyed (as one a page kept for Back would
    // hold) is answered with an error then: it finds no stream to go on with.
    const auto emitted = app_.emit("test://state", nlohmann::json{{"n", n}}.dump(),
                                   [weak = weak_from_this(), n] {
                                     if (auto alive = weak.lock()) alive->taken(n);
                                   });
    EXPECT_TRUE(emitted) << emitted.error();
  }
  void taken(int n) {
    int next = 0;
    std::function<void(int)> ready;
    {
      std::lock_guard lock(mutex_);
      ++taken_[n];
      if (!ready_ && n < streamed && newest_ == n) newest_ = n + 1;
      if (newest_ != n) {
        next = newest_;
      } else {
        in_flight_ = false;
        ready = std::exchange(ready_, nullptr);
      }
    }
    if (next != 0) deliver(next);
    if (ready) ready(n);
  }

  App& app_;
  std::mutex mutex_;
  int newest_ = 0;
  bool in_flight_ = false;
  std::function<void(int)> ready_;
  std::map<int, int> taken_;
};

// The page leaves from a state's listener, or from another event's with a state sent right
// behind that event. Either way a state meets the page as it goes (the state waiting, or the one
// each taken state publishes next), and the page says so. The engine runs a state's call in
// whichever page is current when it takes the call, and answers it; whether one comes just as the
// page is swapped out (where a page kept for Back would hold it unanswered) is up to the engine's
// own order of work, which one leave does not always hit: in rounds.
struct Leave {
  const char* name;
  const char* leave;
  bool from_a_state;
};
void PrintTo(const Leave& leave, std::ostream* out) { *out << leave.name; }

class Leaving : public ::testing::TestWithParam<Leave> {};

TEST_P(Leaving, APageThatLeavesWhileAStateIsDeliveredTakesItOnceAndTheNextPageGetsTheNewest) {
  const Leave& c = GetParam();
  constexpr int rounds = 2;
  for (int round = 1; round <= rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    AppBuilder builder;
    std::shared_ptr<PacedStates> states;
    std::vector<int> heard_while_leaving;
    const std::string page = leaving_page(c.leave);
    auto run = testing::run_pages(
        builder, testing::page_config({{"/index.html", page}, {"/second.html", page}}),
        [&states, &heard_while_leaving, &c](App& app, Invoke& call) {
          if (!states) states = std::make_shared<PacedStates>(app);
          const std::string& command = call.request.command;
          if (command == "begin" || command == "leaving") {
            call.responder.resolve("null");
            // Leaving from another listener, the page has a state waiting behind that event.
            if (command == "begin" && !c.from_a_state) {
              EXPECT_TRUE(app.emit("test://leave", "{}"));
            }
            states->publish_next();
            return true;
          }
          if (command == "heard_while_leaving") {
            heard_while_leaving.push_back(nlohmann::json::parse(call.request.args_json)["n"].get<int>());
            call.responder.resolve("null");
            return true;
          }
          if (command != "ready") return false;
          // Answered once the state published now was taken.
          auto responder = std::make_shared<InvokeResponder>(std::move(call.responder));
          states->ready([responder](int newest) { responder->resolve(nlohmann::json(newest).dump()); });
          return true;
        });
    ASSERT_TRUE(run.built) << run.error;
    ASSERT_EQ(run.exit_code, 0) << run.error;
    auto report = nlohmann::json::parse(run.report);
    EXPECT_EQ(report.value("unexpected", ""), "");
    EXPECT_FALSE(heard_while_leaving.empty()) << "no state met the page as it left";
    const int newest = report["newest"].get<int>();
    ASSERT_GE(newest, 2) << "no state came after the page began to leave";
    ASSERT_FALSE(report["heard"].empty());
    EXPECT_EQ(report["heard"].back(), newest) << "the page after the leaving one never heard the newest state";
    // Every state up to the newest was delivered, and each was taken once.
    std::map<int, int> expected;
    for (int n = 1; n <= newest; ++n) expected[n] = 1;
    EXPECT_EQ(states->taken_counts(), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Bridge, Leaving,
                         ::testing::Values(Leave{"AssignFromAState", "location.assign('second.html')", true},
                                           Leave{"ReloadFromAState", "location.reload()", true},
                                           Leave{"AssignFromAnotherListener", "location.assign('second.html')", false},
                                           Leave{"ReloadFromAnotherListener", "location.reload()", false}),
                         [](const ::testing::TestParamInfo<Leave>& leave) { return std::string(leave.param.name); });

// A script of the page that replaces the globals the bridge uses, after it was installed: the
// bridge goes on working with its own, and nothing of the page sees its key.
constexpr const char* replaced_globals_page = R"HTML(<!doctype html><html><meta charset="utf-8"><body><script>
(async () => {
  const shell = window.__QUELT_SHELL__;
  const original = JSON.stringify;
  const seen = [];
  const keep = (value) => { try { seen.push(original(value)); } catch (e) {} };
  JSON.stringify = function (value) { keep(value); return original.apply(JSON, arguments); };
  const originalParse = JSON.parse;
  JSON.parse = function (text) { seen.push(String(text)); return originalParse.apply(JSON, arguments); };
  Object.defineProperty(Object.prototype, 'toJSON', {
    configurable: true,
    get() { if (Object.prototype.hasOwnProperty.call(this, 'key')) seen.push('toJSON of ' + original(this)); },
  });
  const originalString = String;
  window.String = function (value) { keep(value); return originalString(value); };
  const result = {};
  try {
    result.echo = await shell.invoke('echo', { a: 1 });
    result.replied = await shell.invoke('tell');
  } catch (e) {
    result.unexpected = originalString(e);
  }
  delete Object.prototype.toJSON;
  JSON.stringify = original;
  JSON.parse = originalParse;
  result.seen = seen;
  await shell.invoke('report', result);
})();
</script></body></html>)HTML";

TEST(Bridge, APageThatReplacesGlobalsNeitherStopsItNorSeesItsKey) {
  AppBuilder builder;
  auto run = testing::run_pages(builder, testing::page_config({{"/index.html", replaced_globals_page}}),
                                [](App&, Invoke& call) {
                                  if (call.request.command == "echo") {
                                    call.responder.resolve(call.request.args_json);
                                  } else if (call.request.command == "tell") {
                                    call.responder.resolve("{\"told\":true}");
                                  } else {
                                    return false;
                                  }
                                  return true;
                                });
  ASSERT_EQ(run.exit_code, 0) << run.error;
  auto report = nlohmann::json::parse(run.report);
  EXPECT_EQ(report.value("unexpected", ""), "");
  EXPECT_EQ(report["echo"], nlohmann::json::parse(R"({"a":1})"));
  EXPECT_EQ(report["replied"], nlohmann::json::parse(R"({"told":true})"));
  // Only the page's own arguments and values passed its functions.
  for (const auto& text : report["seen"]) {
    EXPECT_EQ(text.get<std::string>().find("key"), std::string::npos) << text;
    EXPECT_EQ(text.get<std::string>().find("told"), std::string::npos) << text;
  }
}

// Large events, as the engine's state is, many times over: the host keeps nothing of them. The
// first round lets what the host makes once be made; a second round must not add to its heap.
constexpr const char* flood_page = R"HTML(<!doctype html><html><meta charset="utf-8"><body><script>
(async () => {
  const shell = window.__QUELT_SHELL__;
  let received = 0;
  shell.listen('test://big', (payload) => { if (payload.length > 0) received += 1; });
  // One event at a time, each reaching the page before the next is sent.
  const round = async () => { for (let i = 0; i < 100; i++) await shell.invoke('event'); };
  await round();
  const settled = await shell.invoke('heap');
  await round();
  const grown = (await shell.invoke('heap')) - settled;
  await shell.invoke('report', { received, grown });
})();
</script></body></html>)HTML";

extern "C" std::size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

// The bytes the host process's heap has handed out and not had back. Under AddressSanitizer its
// allocator counts them: freed blocks it holds back in its quarantine are not in use, though they
// are resident.
std::size_t heap_in_use_bytes() {
  if (__sanitizer_get_current_allocated_bytes) return __sanitizer_get_current_allocated_bytes();
  const struct mallinfo2 heap = mallinfo2();
  return heap.uordblks + heap.hblkhd;
}

TEST(Bridge, DeliveredEventsLeaveNothingBehind) {
  constexpr int events = 100;                   // a round, as the page counts them
  constexpr std::size_t event_bytes = 1 << 20;  // 100 MiB a round
  AppBuilder builder;
  auto run = testing::run_pages(
      builder, testing::page_config({{"/index.html", flood_page}}),
      [](App& app, Invoke& call) {
        if (call.request.command == "event") {
          // The reply follows its event into the page.
          (void)app.emit("test://big", "\"" + std::string(event_bytes, 'x') + "\"");
          call.responder.resolve("null");
        } else if (call.request.command == "heap") {
          call.responder.resolve(std::to_string(heap_in_use_bytes() >> 10));
        } else {
          return false;
        }
        return true;
      },
      120);
  ASSERT_EQ(run.exit_code, 0) << run.error;
  auto report = nlohmann::json::parse(run.report);
  EXPECT_EQ(report["received"], 2 * events);
  // Far below the 100 MiB that a kept copy of each event of the round would add.
  EXPECT_LT(report["grown"].get<int>(), 10 << 10) << "KiB added by the second round of " << events << " events";
}

constexpr const char* origin_page = R"HTML(<!doctype html><html><meta charset="utf-8"><body>
<a id="out" href="https://example.com/elsewhere">out</a>
<script>
window.addEventListener('message', async (event) => {
  if (event.data.from !== 'frame') return;
  const shell = window.__QUELT_SHELL__;
  const result = { frame: event.data };
  // The forged message was posted before the frame told us; give the host time to (not) see it.
  await new Promise((resolve) => setTimeout(resolve, 500));
  document.getElementById('out').click();
  location.href = 'data:text/html,<p>gone</p>';
  await new Promise((resolve) => setTimeout(resolve, 500));
  result.stillHere = location.protocol;
  await shell.invoke('report', result);
});
</script>
<iframe sandbox="allow-scripts" srcdoc="<script>
  let parentShell;
  try { parentShell = typeof parent.__QUELT_SHELL__; } catch (e) { parentShell = 'blocked'; }
  const ownShell = typeof window.__QUELT_SHELL__;
  let posted = false;
  try {
    window.webkit.messageHandlers.webviewShell.postMessage(JSON.stringify({ id: 'forged', key: 'guessed', cmd: 'forged', args: '{}' }));
    posted = true;
  } catch (e) {}
  parent.postMessage({ from: 'frame', parentShell, ownShell, posted }, '*');
</script>"></iframe>
</body></html>)HTML";

TEST(Bridge, OtherOriginsAndNavigationAreRefused) {
  AppBuilder builder;
  auto config = testing::page_config({{"/index.html", origin_page}});
  std::vector<std::string> opened;
  config.open_external = [&opened](const std::string& uri) { opened.push_back(uri); };
  bool forged_seen = false;
  auto run = testing::run_pages(builder, std::move(config), [&forged_seen](App&, Invoke& call) {
    if (call.request.command != "forged") return false;
    forged_seen = true;
    call.responder.resolve("null");
    return true;
  });
  ASSERT_EQ(run.exit_code, 0) << run.error;
  auto report = nlohmann::json::parse(run.report);
  EXPECT_EQ(report["frame"]["ownShell"], "undefined");
  EXPECT_EQ(report["frame"]["parentShell"], "blocked");
  EXPECT_FALSE(forged_seen) << "a frame of another origin reached the handler (posted: " << report["frame"]["posted"]
                            << ")";
  EXPECT_EQ(report["stillHere"], "shelltest:");
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.com/elsewhere"}));
}

// A document that an asynchronous scheme serves (as an attachment would be) tries to become
// the window's page and use the bridge from there.
constexpr const char* served_document = R"HTML(<!doctype html><html><body><script>
  const shell = window.__QUELT_SHELL__;
  if (shell) shell.invoke('forged', { from: 'served' });
  if (window.webkit) window.webkit.messageHandlers.webviewShell.postMessage('{}');
</script></body></html>)HTML";

constexpr const char* served_navigation_page = R"HTML(<!doctype html><html><meta charset="utf-8"><body><script>
(async () => {
  const shell = window.__QUELT_SHELL__;
  location.href = 'served-test://localhost/page.html';
  // Long enough for the served document to load and call, were it let in.
  await new Promise((resolve) => setTimeout(resolve, 3000));
  await shell.invoke('report', { stillHere: location.protocol });
})();
</script></body></html>)HTML";

TEST(Bridge, DocumentsOfOtherSchemesNeitherHoldTheWindowNorReachTheBridge) {
  AppBuilder builder;
  builder.async_uri_scheme("served-test", [](App&, SchemeRequest, SchemeResponder responder) {
    responder.respond(SchemeResponse{200, {{"content-type", "text/html"}}, served_document});
  });
  auto config = testing::page_config({{"/index.html", served_navigation_page}});
  bool forged_seen = false;
  auto run = testing::run_pages(
      builder, std::move(config),
      [&forged_seen](App& app, Invoke& call) {
        if (call.request.command != "forged") return false;
        forged_seen = true;
        call.responder.resolve("null");
        // Ends the run at once, as the page would have to come back to report.
        app.exit(0);
        return true;
      },
      20);
  ASSERT_EQ(run.exit_code, 0) << run.error;
  EXPECT_FALSE(forged_seen) << "a document of another scheme reached the handler";
  EXPECT_EQ(run.report, R"({"stillHere":"shelltest:"})");
}

}  // namespace
}  // namespace webview_shell
