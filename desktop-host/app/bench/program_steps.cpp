/*
 * Drives the messenger's page from the host by evaluating JavaScript in its web view and turning
 * the text that comes back into a Step value or an error. Scripts answer 'ok', a number or JSON,
 * and the steps that check the answer carry other text into the error. Times are milliseconds
 * since the epoch on the page's clock, so they compare with a caller's epoch times. Order matters:
 * opening a channel needs the list that signing in brings up, and watch_chat_rows leaves
 * window.__bench in the page, which frame_in_page and wait_until_quiet read.
 */
#include "program_steps.hpp"

#include <charconv>

#include <nlohmann/json.hpp>

#include "bench_seed.hpp"

#include "program_page.hpp"
#include "test_host.hpp"

namespace quelt::host::bench {
namespace {

// Shared by the steps: waits in the page until a test holds (about a minute by default: on a
// loaded machine a start or a sign-in can take many seconds).
constexpr std::string_view helpers = R"JS(
  const until = async (test, tries = 2400) => {
    for (let i = 0; i < tries && !test(); i++) await new Promise((r) => setTimeout(r, 25));
    return test();
  };
  const painted = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  const now = () => performance.timeOrigin + performance.now();
)JS";

// The helpers and the body become one script in one scope, so a body may call until, painted and
// now but must not declare those names again.
std::string run(WebKitWebView* view, std::string_view body) {
  return testing::page_eval(view, std::string(helpers) + std::string(body));
}

// A step's answer: "ok", a number, or the page's text of what failed.
Step<double> number(const std::string& answer, std::string_view step) {
  double value = 0;
  // The whole answer has to be the number: "1250.5" gives 1250.5, while "12 rows" stops after the
  // 12, leaves end short of the text's end and becomes the error.
  const auto [end, error] = std::from_chars(answer.data(), answer.data() + answer.size(), value);
  if (answer.empty() || error != std::errc() || end != answer.data() + answer.size()) {
    return core::unexpected(std::string(step) + ": " + answer);
  }
  return value;
}

Step<void> ok(const std::string& answer, std::string_view step) {
  if (answer != "ok") return core::unexpected(std::string(step) + ": " + answer);
  return {};
}

// The page's helper that reads the channel's messages in the engine's state.
constexpr std::string_view held_in_state = R"JS(
    const shell = window.__QUELT_SHELL__;
    const held = async () => {
      const seqs = (JSON.parse(await shell.invoke('engine_state', {}))?.messages ?? [])
        .filter((m) => m.channel_id === channel).map((m) => m.seq);
      return { count: seqs.length, oldest: seqs.length ? Math.min(...seqs) : 0 };
    };
)JS";

}  // namespace

Step<void> sign_in(WebKitWebView* view) {
  // This goes to page_eval without run, so until comes from testing::sign_in_helpers here. The
  // wait ends on a channel row or an error line, whichever shows first, so a refused sign-in
  // reports the page's own words without waiting out the limit.
  const std::string script = std::string(testing::sign_in_helpers) + "await signIn(" +
                             nlohmann::json(bench_email).dump() + ", " + nlohmann::json(bench_password).dump() + ");" +
                             R"JS(
    const listed = await until(() => document.querySelector('.channel-list button.row') || document.querySelector('.error-line'), 1200);
    const refused = document.querySelector('.error-line')?.textContent.trim();
    if (refused) return 'the sign-in screen says "' + refused + '"';
    return listed ? 'ok' : 'no channel list after signing in';
  )JS";
  return ok(testing::page_eval(view, script), "sign in");
}

Step<void> open_channel(WebKitWebView* view, const std::string& name, const std::string& channel_id) {
  // Dumping as JSON quotes and escapes the strings, so a quotation mark in a channel's name cannot
  // end the script's literal.
  const std::string wanted =
      "const name = " + nlohmann::json(name).dump() + ", id = " + nlohmann::json(channel_id).dump() + ";";
  // The row is found by its name but the opened pane is checked by id, so a namesake of the
  // channel does not pass. At least one message must show too: an empty channel ends as 'not
  // opened' after the wait.
  return ok(run(view, wanted + R"JS(
    const chatId = () => document.querySelector('.chat-pane')?.dataset.chatId ?? null;
    const row = [...document.querySelectorAll('.channel-list button.row')]
      .find((r) => r.querySelector('.name')?.textContent.trim() === name);
    if (!row) return 'no channel ' + name;
    if (chatId() !== id) row.click();
    return (await until(() => chatId() === id && document.querySelector('.chat-pane .msg'))) ? 'ok' : 'not opened';
  )JS"),
            "open " + name);
}

// Walks back from the oldest message held, 1000 at a time. With 1951 as the oldest, a page of 1000
// moves it to 951 and one of 950 to 1, which ends the loop. A channel with nothing held asks for
// nothing.
Step<void> load_whole_channel(WebKitWebView* view, const std::string& channel_id) {
  // Every reading of the state leaves its text and objects in the page until the collector runs,
  // and the memory figure measures that page: the older pages are asked for from one reading.
  // The seeded channel's numbers have no gaps, so each page ends below the last.
  const std::string answer = run(view, "const channel = " + nlohmann::json(channel_id).dump() + ";" +
                                           std::string(held_in_state) + R"JS(
    let { count, oldest } = await held();
    while (count && oldest > 1) {
      const loaded = await shell.invoke('engine_load_older', { channelId: channel, beforeSeq: oldest, limit: 1000 });
      if (!loaded) break;
      oldest -= loaded;
    }
    return 'ok';
  )JS");
  // An 'ok' says that the loop ended, which a page of 0 messages also does; messages_held tells
  // how many are there.
  return ok(answer, "load the channel");
}

// Each call has the page parse the whole engine state again, which leaves garbage there that a
// memory reading taken soon after would include.
Step<std::int64_t> messages_held(WebKitWebView* view, const std::string& channel_id) {
  const std::string answer = run(view, "const channel = " + nlohmann::json(channel_id).dump() + ";" +
                                           std::string(held_in_state) + "return String((await held()).count);");
  Step<double> count = number(answer, "count the channel's messages");
  if (!count) return core::unexpected(count.error());
  return static_cast<std::int64_t>(*count);
}

// The observer stays on the pane element present now. Its callback runs after the DOM change and
// before the next paint, so a row's time is its insertion, shared by the rows of one batch.
// Calling this again in the same page replaces window.__bench, while the earlier observer goes on
// filling the old object.
Step<void> watch_chat_rows(WebKitWebView* view) {
  // A row's text is read when a step asks for it, after Svelte has filled it in.
  return ok(run(view, R"JS(
    const pane = document.querySelector('.chat-pane');
    if (!pane) return 'no open chat';
    const bench = window.__bench = { added: [], states: [], waiting: null };
    window.__QUELT_SHELL__.listen('engine://state', () => bench.states.push(now()));
    new MutationObserver((records) => {
      const at = now();
      for (const record of records) {
        for (const node of record.addedNodes) {
          if (node.nodeType !== Node.ELEMENT_NODE) continue;
          const rows = node.matches('.msg') ? [node] : node.querySelectorAll('.msg');
          for (const row of rows) bench.added.push({ row, at });
        }
      }
      if (bench.added.length && bench.waiting) bench.waiting();
    }).observe(pane, { childList: true, subtree: true });
    return 'ok';
  )JS"),
            "watch the chat");
}

// The row may be there before this is called, so the list is searched first. The 100 ms timer
// searches again because a row's text can be filled in without another row being added. Neither
// delays the result, since the observer stamped the row. For the state, events at 100, 180 and 240
// with since 150 give 180. Both lists are then emptied, so frames are measured one at a time.
Step<FrameInPage> frame_in_page(WebKitWebView* view, const std::string& token, double since_ms) {
  const std::string answer = run(view, "const token = " + nlohmann::json(token).dump() +
                                           ", since = " + nlohmann::json(since_ms).dump() + ";" + R"JS(
    const bench = window.__bench;
    const found = () => bench.added.find(({ row }) => row.textContent.includes(token));
    const end = Date.now() + 10000;
    while (!found() && Date.now() < end) {
      await new Promise((r) => { bench.waiting = r; setTimeout(r, 100); });
    }
    bench.waiting = null;
    const row = found();
    const state = bench.states.find((at) => at >= since);
    bench.added = [];
    bench.states = [];
    return row && state ? JSON.stringify({ state, row: row.at }) : 'no row';
  )JS");
  // Parsing without exceptions turns 'no row' into a value that is not an object, and the check
  // below stops there before it looks up a key.
  const nlohmann::json times = nlohmann::json::parse(answer, nullptr, false);
  if (!times.is_object() || !times["state"].is_number() || !times["row"].is_number()) {
    return core::unexpected("new row: " + answer);
  }
  return FrameInPage{times["state"].get<double>(), times["row"].get<double>()};
}

// Shared by the steps that wait for the first screen: until the channel list has a row and two
// frames have gone by since.
constexpr std::string_view list_painted = R"JS(
    if (!(await until(() => document.querySelector('.channel-list button.row')))) return 'no channel list';
    await painted();
)JS";

// The first animation callback runs before its frame is drawn and the second at the following
// frame, hence the double wait. The time can also include up to about 25 ms of polling after the
// row appeared.
Step<double> channel_list_painted(WebKitWebView* view) {
  return number(run(view, std::string(list_painted) + R"JS(
    return String(now());
  )JS"),
                "channel list");
}

// The browser records this time itself, so the step may run long after the paint without changing
// the figure.
Step<double> first_paint(WebKitWebView* view) {
  return number(run(view, R"JS(
    const entry = () => performance.getEntriesByType('paint').find((e) => e.name === 'first-contentful-paint');
    if (!(await until(entry))) return 'no first contentful paint';
    return String(performance.timeOrigin + entry().startTime);
  )JS"),
                "first paint");
}

Step<StaticCopy> static_copy(WebKitWebView* view) {
  // The clone and the live page are walked by the same index, which matches only because nothing
  // is awaited between cloning and reading the scroll positions. Those are not part of the markup,
  // so they travel as attributes. Blob addresses end with the page that made them, so such images
  // become data URLs, each source read once. The style sheets are joined in document order to keep
  // their precedence.
  const std::string answer = run(view, std::string(list_painted) + R"JS(
    // Taken at once: the rows built after the painted frame are not in the copy.
    const sheets = [...document.styleSheets];
    const root = document.documentElement.cloneNode(true);
    const shown = { elements: root.querySelectorAll('*').length, images: root.querySelectorAll('img').length };
    const live = document.documentElement.querySelectorAll('*');
    root.querySelectorAll('*').forEach((node, i) => {
      if (live[i].scrollTop > 0) node.setAttribute('data-scroll-top', String(live[i].scrollTop));
    });
    const fetched = async (url) => {
      const reply = await fetch(url);
      if (!reply.ok) throw new Error(url + ': ' + reply.status);
      return reply;
    };
    const texts = await Promise.all(sheets.map(async (sheet) =>
      sheet.href ? (await fetched(sheet.href)).text() : sheet.ownerNode?.textContent ?? ''));
    const inline = new Map();
    for (const img of root.querySelectorAll('img')) {
      const src = img.getAttribute('src') ?? '';
      if (!src.startsWith('blob:')) continue;
      if (!inline.has(src)) {
        const blob = await (await fetched(src)).blob();
        inline.set(src, await new Promise((resolve, reject) => {
          const reader = new FileReader();
          reader.onload = () => resolve(reader.result);
          reader.onerror = () => reject(reader.error);
          reader.readAsDataURL(blob);
        }));
      }
      img.setAttribute('src', inline.get(src));
    }
    root.querySelectorAll('script, link, style, meta[http-equiv]').forEach((node) => node.remove());
    const style = document.createElement('style');
    style.textContent = texts.join('\n');
    root.querySelector('head').append(style);
    // The one script the copy keeps: the lists scrolled where the program had them.
    const scroll = document.createElement('script');
    scroll.textContent =
      "for (const e of document.querySelectorAll('[data-scroll-top]')) e.scrollTop = Number(e.dataset.scrollTop);";
    root.querySelector('body').append(scroll);
    return JSON.stringify({ page: '<!doctype html>' + root.outerHTML, ...shown });
  )JS");
  const nlohmann::json copy = nlohmann::json::parse(answer, nullptr, false);
  if (!copy.is_object() || !copy["page"].is_string() || !copy["elements"].is_number_integer() ||
      !copy["images"].is_number_integer()) {
    // The answer can hold an entire page, so the error takes only its start.
    return core::unexpected("static copy: " + answer.substr(0, 200));
  }
  return StaticCopy{copy["page"].get<std::string>(), copy["elements"].get<int>(), copy["images"].get<int>()};
}

// The JSON is handed on unparsed. Without a navigation entry, response, interactive and loaded are
// left out; before the load event has ended, loaded equals origin, because loadEventEnd is still
// 0. File names keep what follows the last slash.
Step<std::string> start_timeline(WebKitWebView* view) {
  return run(view, R"JS(
    const at = (ms) => Math.round(performance.timeOrigin + ms);
    const [nav] = performance.getEntriesByType('navigation');
    const points = nav ? { response: at(nav.responseEnd), interactive: at(nav.domInteractive),
                           loaded: at(nav.loadEventEnd) } : {};
    const files = performance.getEntriesByType('resource').map((e) => ({
      name: e.name.replace(/^.*\//, ''), start: at(e.startTime), end: at(e.responseEnd) }));
    const marks = performance.getEntriesByType('mark').map((e) => ({ name: e.name, at: at(e.startTime) }));
    return JSON.stringify({ origin: Math.round(performance.timeOrigin), ...points, files, marks });
  )JS");
}

// Quiet counts from the call or the latest state event, whichever is later: called at 1000 with
// quiet_ms 500 and an event at 1200, it waits until 1700. Events that keep coming end the wait
// after 10 seconds, and the caller is not told which of the two happened.
void wait_until_quiet(WebKitWebView* view, int quiet_ms) {
  run(view, "const quiet = " + std::to_string(quiet_ms) + ";" + R"JS(
    const bench = window.__bench;
    const start = now();
    const last = () => Math.max(start, bench.states.at(-1) ?? 0);
    while (now() - last() < quiet && now() - start < 10000) await new Promise((r) => setTimeout(r, 25));
    await painted();
    return 'ok';
  )JS");
}

// The wait is a timer in the page, so its event loop keeps handling events meanwhile.
void idle(WebKitWebView* view, int milliseconds) {
  run(view, "await new Promise((r) => setTimeout(r, " + std::to_string(milliseconds) + ")); return 'ok';");
}

}  // namespace quelt::host::bench
