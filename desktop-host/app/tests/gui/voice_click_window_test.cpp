// A voice note played by the user's click in the program's window: the click comes from the X
// server (XTest), as a mouse's does, and the page's handler plays the note as the voice player
// does: the file fetched whole through the host's REST client over the bridge, an object URL, a
// microtask or two, then play() on an unmuted <audio> that loaded nothing before.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <quelt/testing/fake_server_process.hpp>
#include <string>

#include "program_page.hpp"
#include "test_host.hpp"

// Last: X11's headers define macros (None, Status) that the others' names would meet.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

namespace quelt::host {
namespace {

// Presses and releases the left button at (x, y) of the web view through the X server, as the
// user's mouse would.
void click_at(WebKitWebView* view, int x, int y) {
  int left = 0;
  int top = 0;
  gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(view)), &left, &top);
  Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
  XTestFakeMotionEvent(display, -1, left + x, top + y, CurrentTime);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XFlush(display);
}

// Where the clicked note comes from: fetched through the host after the click, its reply coming
// at once or a while after the click (a slow fetch on a loaded machine), or already at hand.
struct Start {
  const char* name;
  const char* source;  // "host" or "at hand"
  int slow_ms;
};

const Start starts[] = {
    {"the note fetched through the host", "host", 0},
    {"the note fetched through the host, its reply 1.5 s after the click", "host", 1500},
    {"the note at hand", "at hand", 0},
};

TEST(VoiceClickWindow, AClickedVoiceNotePlaysWithSound) {
  auto server = core::testing::FakeServerProcess::start();
  ASSERT_TRUE(server) << server.error();
  // A voice note in #general, whose sound the server makes.
  auto seeded = testing::seed_message(
      **server, "u-bob",
      {{{"kind", "voice"}, {"filename", "note.wav"}, {"mime", "audio/wav"}, {"duration_ms", 2000}}});
  ASSERT_TRUE(seeded) << seeded.error();
  ASSERT_EQ(seeded->attachment_ids.size(), 1u);
  const std::string& token = seeded->token;
  const std::string& note = seeded->attachment_ids.front();

  const std::string setup = R"JS(
    const shell = window.__QUELT_SHELL__;
    // The host's REST client, as the page's native transport calls it.
    const rest = async (path) => {
      const reply = await shell.invoke('rest_request', { request: { method: 'GET', path, body: null,
        headers: [['authorization', 'Bearer )JS" + token + R"JS('], ['x-quelt-client', 'native']] } });
      if (reply.status !== 200) throw new Error(path + ': ' + reply.status);
      return new Response(Uint8Array.from(atob(reply.body), (c) => c.charCodeAt(0)), { headers: reply.headers });
    };
    const fetchNote = async () => {
      const link = await (await rest('/attachments/)JS" + note + R"JS(/link')).json();
      return URL.createObjectURL(await (await rest(link.url)).blob());
    };
    const atHand = await fetchNote();
    const voice = (window.__voice = {});
    // One start: a fresh element that loaded nothing, as the voice player's is before its first play.
    voice.arm = (row) => {
      const audio = document.createElement('audio');
      audio.preload = 'none';
      document.body.appendChild(audio);
      voice.outcome = new Promise((resolve) => {
        voice.start = async () => {
          try {
            // A slow fetch: the host's reply comes that long after the click.
            if (row.slow_ms > 0) await new Promise((r) => setTimeout(r, row.slow_ms));
            const src = row.source === 'host' ? await fetchNote() : atHand;
            // The source set, then the framework's tick, then play().
            audio.src = src;
            await Promise.resolve();
            await Promise.resolve();
            await audio.play();
          } catch (e) {
            resolve({ playing: false, refused: String(e && e.name) + ': ' + String(e && e.message) });
            return;
          }
          audio.ontimeupdate = () => {
            if (audio.currentTime > 0) resolve({ playing: true, time: audio.currentTime, muted: audio.muted });
          };
          audio.onerror = () => resolve({ playing: false, error: audio.error && audio.error.code });
        };
      });
      voice.outcome.then(() => { audio.pause(); audio.remove(); });
    };
    const button = document.createElement('button');
    button.textContent = 'play';
    button.style.cssText = 'position: fixed; left: 0; top: 0; width: 200px; height: 100px; z-index: 2147483647';
    // Trusted: the event came from the window's input, not from a script.
    button.onclick = (event) => { voice.trusted = event.isTrusted; voice.start(); };
    document.body.appendChild(button);
    const area = button.getBoundingClientRect();
    return JSON.stringify({ x: Math.round(area.left + area.width / 2), y: Math.round(area.top + area.height / 2) });
  )JS";

  auto run = testing::run_program((*server)->url(), {}, [&](WebKitWebView* view) {
    const std::string placed = testing::page_eval(view, setup);
    const auto at = nlohmann::json::parse(placed, nullptr, false);
    if (!at.is_object()) return placed;
    nlohmann::json outcomes = nlohmann::json::object();
    for (const Start& start : starts) {
      const nlohmann::json row = {{"source", start.source}, {"slow_ms", start.slow_ms}};
      testing::page_eval(view, "window.__voice.trusted = null; window.__voice.arm(" + row.dump() + ");");
      click_at(view, at["x"], at["y"]);
      const std::string outcome = testing::page_eval(view, R"JS(
        const late = new Promise((r) => setTimeout(() => r({ playing: false, late: true }), 20000));
        const outcome = await Promise.race([window.__voice.outcome, late]);
        return JSON.stringify({ ...outcome, trusted: window.__voice.trusted });
      )JS");
      outcomes[start.name] = nlohmann::json::parse(outcome, nullptr, false);
      if (outcomes[start.name].is_discarded()) outcomes[start.name] = outcome;
    }
    return outcomes.dump();
  });
  ASSERT_TRUE(run) << run.error();
  const auto found = nlohmann::json::parse(*run, nullptr, false);
  ASSERT_TRUE(found.is_object()) << *run;
  for (const Start& start : starts) {
    SCOPED_TRACE(start.name);
    const nlohmann::json& outcome = found[start.name];
    ASSERT_TRUE(outcome.is_object()) << *run;
    EXPECT_EQ(outcome["playing"], true) << "refused or silent: " << *run;
    EXPECT_EQ(outcome["muted"], false) << *run;
    EXPECT_EQ(outcome["trusted"], true) << "not the user's click: " << *run;
  }
}

}  // namespace
}  // namespace quelt::host
