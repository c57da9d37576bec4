// The media scheme in a real window against the fake server: an <img> loads a photo's
// thumbnail through "quelt-media:", and an <audio> and a <video> play a clip (its time runs, on
// the tests' silent audio sink) from the loopback entry point that the bridge's file-source URL
// names or from an object URL of the file, under the app pages' content policy, which names that
// entry point only; an attachment that is a page never becomes the window's page.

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
  auto seeded = testing::seed_message(
      **server, "u-alice",
      {{{"kind", "photo"}, {"filename", "p.png"}, {"mime", "image/png"}, {"width", 64}, {"height", 48}},
       {{"kind", "voice"}, {"filename", "clip.wav"}, {"mime", "audio/wav"}, {"base64", base64_encode(tone_wav())}}});
  ASSERT_TRUE(seeded) << seeded.error();
  const std::string& token = seeded->token;
  const std::string photo = seeded->attachment_ids.at(0);
  const std::string clip = seeded->attachment_ids.at(1);
  // How the page plays the clip: as the voice player does, a sound that loads nothing before it
  // is played, from the object URL of the file fetched whole, asked to play right after its
  // source is set; that sound and a video from the loopback entry point, asked so too; and a
  // video asked to play once it can play through, as its reader would. Ready is the event that
  // says the element can play through, but an object URL's sound plays whole while the engine
  // holds it at "canplay".
  struct Play {
    const char* name;
    const char* tag;
    const char* from;
    bool early;
    const char* ready;
  };
  const Play plays[] = {
      {"voice note played at once", "audio", "object url", true, "canplay"},
      {"sound played at once", "audio", "entry point", true, "canplaythrough"},
      {"video played at once", "video", "entry point", true, "canplaythrough"},
      {"video played once loaded", "video", "entry point", false, "canplaythrough"},
  };
  nlohmann::json rows = nlohmann::json::array();
  for (const Play& play : plays) {
    rows.push_back(
        {{"name", play.name}, {"tag", play.tag}, {"from", play.from}, {"early", play.early}, {"ready", play.ready}});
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
                             clip + R"JS(', 'quelt-media');
    const whole = await fetch('quelt-media://localhost/)JS" +
                             clip + R"JS(');
    const sources = { 'entry point': source, 'object url': URL.createObjectURL(await whole.blob()) };
    // Played from the loopback entry point (what the media scheme itself cannot give a media
    // element) or an object URL: asked to play, it becomes ready to play through and its time runs.
    const play = ({ tag, from, early, ready: readyOn }) => new Promise((resolve) => {
      const media = document.createElement(tag);
      let ready = false;
      let time = 0;
      const done = (result) =>
        resolve({ ready, ...result, state: media.readyState, paused: media.paused, duration: media.duration });
      const start = () => media.play().catch((e) => done({ playing: false, refused: String(e) }));
      // Asked to play early, a short clip can run before the element says it can play through:
      // the two are awaited in either order.
      const whenBoth = () => { if (ready && time > 0) done({ playing: true, time }); };
      media.addEventListener(readyOn, () => {
        if (ready) return;
        ready = true;
        if (!early) start();
        whenBoth();
      });
      media.ontimeupdate = () => {
        if (media.currentTime > 0) time = media.currentTime;
        whenBoth();
      };
      media.onerror = () => done({ playing: false, error: media.error && media.error.code });
      setTimeout(() => done({ playing: false, time: media.currentTime }), 20000);
      // Muted, as a script's play() without the reader's click is refused otherwise.
      media.muted = true;
      if (tag === 'audio') media.preload = 'none';
      document.body.appendChild(media);
      media.src = sources[from];
      // The voice player's way: play once the source is set, before any of its data is in.
      if (early) queueMicrotask(start);
    });
    const played = {};
    for (const row of )JS" + rows.dump() +
                             R"JS() played[row.name] = await play(row);
    // The policy names the entry point's own origin; another port of the machine is refused.
    const policy = (await fetch('/')).headers.get('content-security-policy');
    const blocked = await new Promise((resolve) => {
      document.addEventListener('securitypolicyviolation', (e) => resolve(e.blockedURI), { once: true });
      fetch('http://127.0.0.1:9/elsewhere').catch(() => {});
      setTimeout(() => resolve('nothing'), 5000);
    });
    return JSON.stringify({ image, played, source, policy, blocked });
  )JS";
  std::mutex mutex;
  std::vector<MediaWarning> warnings;
  auto run = testing::run_program_page((*server)->url(), script, [&](ProgramParts& parts) {
    parts.media_warnings = [&](const MediaWarning& warning) {
      std::lock_guard lock(mutex);
      warnings.push_back(warning);
    };
  });
  ASSERT_TRUE(run) << run.error();

  auto found = nlohmann::json::parse(*run, nullptr, false);
  ASSERT_TRUE(found.is_object()) << *run;
  EXPECT_TRUE(found["image"]["loaded"].get<bool>()) << *run;
  EXPECT_EQ(found["image"]["width"], 64) << *run;  // the seeded photo is its own thumbnail
  EXPECT_TRUE(found["source"].get<std::string>().starts_with("http://127.0.0.1:")) << *run;
  for (const Play& play : plays) {
    SCOPED_TRACE(play.name);
    const nlohmann::json& played = found["played"][play.name];
    EXPECT_TRUE(played["ready"].get<bool>()) << *run;
    EXPECT_TRUE(played["playing"].get<bool>()) << "the clip's time did not run: " << *run;
    EXPECT_EQ(played["duration"], 1) << *run;  // the whole clip's length, read through the entry point
  }
  const std::string source = found["source"];
  const std::string origin = source.substr(0, source.find('/', std::string("http://").size()));
  const std::string policy = found["policy"];
  EXPECT_NE(policy.find("media-src 'self' quelt-media: " + origin + " blob: data:"), std::string::npos) << policy;
  EXPECT_EQ(policy.find("127.0.0.1:*"), std::string::npos) << policy;
  EXPECT_TRUE(found["blocked"].get<std::string>().starts_with("http://127.0.0.1:9")) << *run;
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
