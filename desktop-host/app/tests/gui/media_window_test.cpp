// The media scheme in a real window against the fake server: an <img> loads a photo's
// thumbnail through "quelt-media:", and a clip plays (its time runs, on the tests' silent audio
// sink) as the program's players play theirs, under the app pages' content policy, which names the
// loopback entry point only; an attachment that is a page never becomes the window's page.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <quelt/host/base64.hpp>
#include <quelt/host/media_scheme.hpp>
#include <quelt/testing/fake_server_process.hpp>
#include <webview_shell/app_builder.hpp>

#include "program_page.hpp"
#include "x_click.hpp"
#include "test_host.hpp"

namespace quelt::host {
namespace {

void append_le(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// One second of a 440 Hz tone, 8 kHz mono 16-bit PCM.
std::string tone_wav() {
  constexpr std::uint32_t rate = 8000;
  std::string samples;
  for (std::uint32_t i = 0; i < rate; ++i) {
    const double wave = std::sin(2.0 * 3.14159265358979 * 440.0 * i / rate);
    append_le(samples, static_cast<std::uint32_t>(static_cast<std::int16_t>(wave * 8000)) & 0xFFFF, 2);
  }
  std::string wav = "RIFF";
  append_le(wav, static_cast<std::uint32_t>(36 + samples.size()), 4);
  wav += "WAVEfmt ";
  append_le(wav, 16, 4);
  append_le(wav, 1, 2);
  append_le(wav, 1, 2);
  append_le(wav, rate, 4);
  append_le(wav, rate * 2, 4);
  append_le(wav, 2, 2);
  append_le(wav, 16, 2);
  wav += "data";
  append_le(wav, static_cast<std::uint32_t>(samples.size()), 4);
  return wav + samples;
}

TEST(MediaWindow, AnImageAndAClipLoadThroughTheMediaScheme) {
  auto server = core::testing::FakeServerProcess::start();
  ASSERT_TRUE(server) << server.error();
  // A photo, and a clip for each way of playing one below: every row fetches a file no other row
  // fetched.
  nlohmann::json attachments = {
      {{"kind", "photo"}, {"filename", "p.png"}, {"mime", "image/png"}, {"width", 64}, {"height", 48}}};
  const std::string clip_wav = base64_encode(tone_wav());
  for (const char* name : {"clip-1.wav", "clip-2.wav", "clip-3.wav"}) {
    attachments.push_back({{"kind", "voice"}, {"filename", name}, {"mime", "audio/wav"}, {"base64", clip_wav}});
  }
  auto seeded = testing::seed_message(**server, "u-alice", attachments);
  ASSERT_TRUE(seeded) << seeded.error();
  ASSERT_EQ(seeded->attachment_ids.size(), 4u);
  const std::string& token = seeded->token;
  const std::string photo = seeded->attachment_ids.at(0);
  // How the program's players play the clip. The voice player: an <audio> that loads nothing
  // before it is played, its source the object URL of the file fetched whole through the host's
  // REST client, play() a framework tick after the source is set. The lightbox: a <video> with
  // controls and autoplay, its source the loopback entry point the bridge's file-source URL names;
  // an animation so too, looping and muted. Ready is the event that says the element can play
  // through, but an object URL's sound plays whole while the engine holds it at "canplay".
  struct Play {
    const char* name;
    const char* tag;
    const char* from;
    const char* how;  // "play" or "autoplay"
    bool loop_muted;
    const char* ready;
  };
  const Play plays[] = {
      {"voice note", "audio", "object url", "play", false, "canplay"},
      {"video in the lightbox", "video", "entry point", "autoplay", false, "canplaythrough"},
      {"animation in the lightbox", "video", "entry point", "autoplay", true, "canplaythrough"},
  };
  nlohmann::json rows = nlohmann::json::array();
  for (const Play& play : plays) {
    rows.push_back({{"name", play.name},
                    {"clip", seeded->attachment_ids.at(1 + rows.size())},
                    {"tag", play.tag},
                    {"from", play.from},
                    {"how", play.how},
                    {"loop_muted", play.loop_muted},
                    {"ready", play.ready}});
  }

  const std::string script = R"JS(
    const shell = window.__QUELT_SHELL__;
    await shell.invoke('engine_set_token', { token: ')JS" +
                             token + R"JS(' });
    const image = await new Promise((resolve) => {
      const img = document.createElement('img');
      img.onload = () => resolve({ loaded: true, width: img.naturalWidth });
      img.onerror = () => resolve({ loaded: false });
      img.src = 'quelt-media://localhost/)JS" +
                             photo + R"JS(?variant=thumb';
      document.body.appendChild(img);
    });
    const source = shell.fileSourceUrl(')JS" +
                             seeded->attachment_ids.at(1) + R"JS(', 'quelt-media');
    // The policy names the entry point's own origin; another port of the machine is refused.
    const policy = (await fetch('/')).headers.get('content-security-policy');
    const blocked = await new Promise((resolve) => {
      document.addEventListener('securitypolicyviolation', (e) => resolve(e.blockedURI), { once: true });
      fetch('http://127.0.0.1:9/elsewhere').catch(() => {});
      setTimeout(() => resolve('nothing'), 5000);
    });
    return JSON.stringify({ image, source, policy, blocked });
  )JS";
  // Each row plays on a page of its own (a page that played a sound may autoplay the next one),
  // started by the user's click, as the players are: a button over the page whose click runs it.
  // The page is reloaded in the same program: the reload drops the page's elements, scripts and
  // leave to autoplay, but the web and network processes and their caches stay; so each row
  // plays a clip of its own, which no earlier row can have left in a cache.
  const std::string arm = R"JS(
    const shell = window.__QUELT_SHELL__;
    // The host's REST client, as the page's native transport calls it: the link with the
    // session's token, then the signed file it names.
    const rest = async (path, headers) => {
      const reply = await shell.invoke('rest_request', { request: { method: 'GET', path, body: null,
        headers: [...headers, ['x-quelt-client', 'native']] } });
      if (reply.status !== 200) throw new Error(path + ': ' + reply.status);
      return new Response(Uint8Array.from(atob(reply.body), (c) => c.charCodeAt(0)), { headers: reply.headers });
    };
    const fetchWhole = async (clip) => {
      const link = await (await rest('/attachments/' + clip + '/link',
                                     [['authorization', 'Bearer )JS" + token + R"JS(']])).json();
      return URL.createObjectURL(await (await rest(link.url, [])).blob());
    };
    const play = ({ clip, tag, from, how, loop_muted, ready: readyOn }) => new Promise((resolve) => {
      const media = document.createElement(tag);
      let ready = false;
      let time = 0;
      const done = (result) =>
        resolve({ ready, ...result, state: media.readyState, paused: media.paused, duration: media.duration });
      // A short clip can run before the element says it can play through: the two are awaited in
      // either order.
      const whenBoth = () => { if (ready && time > 0) done({ playing: true, time }); };
      media.addEventListener(readyOn, () => {
        ready = true;
        whenBoth();
      });
      media.ontimeupdate = () => {
        if (media.currentTime > 0) time = media.currentTime;
        whenBoth();
      };
      media.onerror = () => done({ playing: false, error: media.error && media.error.code });
      setTimeout(() => done({ playing: false, time: media.currentTime }), 20000);
      if (how === 'autoplay') {
        media.controls = true;
        media.autoplay = true;
        media.loop = loop_muted;
        media.muted = loop_muted;
        media.src = shell.fileSourceUrl(clip, 'quelt-media');
        document.body.appendChild(media);
        return;
      }
      media.preload = 'none';
      document.body.appendChild(media);
      fetchWhole(clip)
        .then((url) => { media.src = url; })
        .then(() => Promise.resolve())
        .then(() => Promise.resolve())
        .then(() => media.play())
        .catch((e) => done({ playing: false, refused: String(e) }));
    });
    const button = document.createElement('button');
    button.textContent = 'open';
    button.style.cssText = 'position: fixed; left: 0; top: 0; width: 200px; height: 100px; z-index: 2147483647';
    window.__played = new Promise((resolve) => {
      button.onclick = (event) => play(window.__row).then((outcome) => resolve({ ...outcome, trusted: event.isTrusted }));
    });
    document.body.appendChild(button);
    const area = button.getBoundingClientRect();
    return JSON.stringify({ x: Math.round(area.left + area.width / 2), y: Math.round(area.top + area.height / 2) });
  )JS";
  std::mutex mutex;
  std::vector<MediaWarning> warnings;
  auto run = testing::run_program(
      (*server)->url(),
      [&](ProgramParts& parts) {
        parts.media_warnings = [&](const MediaWarning& warning) {
          std::lock_guard lock(mutex);
          warnings.push_back(warning);
        };
      },
      [&](WebKitWebView* view) {
        auto out = nlohmann::json::parse(testing::page_eval(view, script), nullptr, false);
        if (!out.is_object()) return out.dump();
        out["played"] = nlohmann::json::object();
        for (const nlohmann::json& row : rows) {
          bool loaded = false;
          const gulong watch = g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer flag) {
            if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(flag) = true;
          }), &loaded);
          webkit_web_view_reload(view);
          const bool reloaded = testing::spin_until([&loaded] { return loaded; }, 20000);
          g_signal_handler_disconnect(view, watch);
          nlohmann::json& outcome = out["played"][row["name"].get<std::string>()];
          if (!reloaded) {
            outcome = {{"reloaded", false}};
            continue;
          }
          const std::string armed = testing::page_eval(view, arm);
          const std::optional<testing::ClickPoint> at = testing::click_point(armed);
          if (!at) {
            outcome = {{"armed", armed}};
            continue;
          }
          testing::page_eval(view, "window.__row = " + row.dump() + ";");
          testing::click_at(view, *at);
          const std::string played = testing::page_eval(view, R"JS(
            const late = new Promise((r) => setTimeout(() => r({ playing: false, late: true }), 25000));
            return JSON.stringify(await Promise.race([window.__played, late]));
          )JS");
          outcome = nlohmann::json::parse(played, nullptr, false);
        }
        return out.dump();
      });
  ASSERT_TRUE(run) << run.error();

  auto found = nlohmann::json::parse(*run, nullptr, false);
  ASSERT_TRUE(found.is_object()) << *run;
  // Read through value(): a page that failed early lacks the keys of one that ran.
  const nlohmann::json image = found.value("image", nlohmann::json::object());
  EXPECT_TRUE(image.value("loaded", false)) << *run;
  EXPECT_EQ(image.value("width", 0), 64) << *run;  // the seeded photo is its own thumbnail
  // A key the page left out, or null, reads as empty.
  const auto text = [&found](const char* key) {
    const auto it = found.find(key);
    return it != found.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  const std::string source = text("source");
  EXPECT_TRUE(source.starts_with("http://127.0.0.1:")) << *run;
  for (const Play& play : plays) {
    SCOPED_TRACE(play.name);
    const nlohmann::json played = found.value("played", nlohmann::json::object()).value(play.name, nlohmann::json());
    if (!played.is_object()) {
      ADD_FAILURE() << "the row answered no outcome: " << *run;
      continue;
    }
    EXPECT_TRUE(played.value("ready", false)) << *run;
    EXPECT_TRUE(played.value("playing", false)) << "the clip's time did not run: " << *run;
    // Read through value(): a clip that did not play lacks the keys of one that did.
    EXPECT_EQ(played.value("duration", nlohmann::json()), 1) << *run;  // the whole clip's length, as its source gave it
    EXPECT_EQ(played.value("trusted", false), true) << "not the user's click: " << *run;
  }
  const std::string origin = source.substr(0, source.find('/', std::string("http://").size()));
  const std::string policy = text("policy");
  EXPECT_NE(policy.find("media-src 'self' quelt-media: " + origin + " blob: data:"), std::string::npos) << *run;
  EXPECT_EQ(policy.find("127.0.0.1:*"), std::string::npos) << policy;
  EXPECT_TRUE(text("blocked").starts_with("http://127.0.0.1:9")) << *run;
  std::lock_guard lock(mutex);
  EXPECT_TRUE(warnings.empty()) << warnings.front().error;
}

// Another user's attachment that is a web page tries to become the window's page and use the
// bridge from there.
TEST(MediaWindow, AnAttachmentNeverBecomesThePageNorReachesTheBridge) {
  auto server = core::testing::FakeServerProcess::start();
  ASSERT_TRUE(server) << server.error();
  const std::string document = R"HTML(<!doctype html><html><body><script>
    window.__attachment = 'ran';
    const shell = window.__QUELT_SHELL__;
    if (shell) shell.invoke('app_config').then((v) => { window.__attachment = 'bridge: ' + JSON.stringify(v); },
                                                (e) => { window.__attachment = 'refused: ' + e; });
  </script></body></html>)HTML";
  auto seeded = testing::seed_message(
      **server, "u-bob",
      {{{"kind", "file"}, {"filename", "page.html"}, {"mime", "text/html"}, {"base64", base64_encode(document)}}});
  ASSERT_TRUE(seeded) << seeded.error();
  const std::string& token = seeded->token;
  const std::string id = seeded->attachment_ids.at(0);

  auto run = testing::run_program(
      (*server)->url(), {},
      [&](WebKitWebView* view) {
        const std::string before = testing::page_eval(view, R"JS(
          const shell = window.__QUELT_SHELL__;
          await shell.invoke('engine_set_token', { token: ')JS" + token + R"JS(' });
          // The file itself is served: the refusal is the window's, not the server's.
          const served = await fetch('quelt-media://localhost/)JS" + id + R"JS(');
          const text = await served.text();
          setTimeout(() => { location.href = 'quelt-media://localhost/)JS" + id + R"JS('; }, 0);
          return JSON.stringify({ status: served.status, html: text.includes('__attachment') });
        )JS");
        testing::spin(3000);
        const gchar* uri = webkit_web_view_get_uri(view);
        const std::string after = testing::page_eval(view, "return String(window.__attachment);");
        return nlohmann::json{{"before", nlohmann::json::parse(before, nullptr, false)},
                              {"uri", uri ? uri : ""},
                              {"attachment", after}}
            .dump();
      });
  ASSERT_TRUE(run) << run.error();
  const auto found = nlohmann::json::parse(*run, nullptr, false);
  ASSERT_TRUE(found.is_object()) << *run;
  EXPECT_EQ(found["before"]["status"], 206) << *run;
  EXPECT_EQ(found["before"]["html"], true) << *run;
  EXPECT_TRUE(found["uri"].get<std::string>().starts_with("quelt://localhost/")) << *run;
  EXPECT_EQ(found["attachment"], "undefined") << *run;
}

}  // namespace
}  // namespace quelt::host
