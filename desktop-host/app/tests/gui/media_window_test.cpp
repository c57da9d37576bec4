// The media scheme in a real window against the fake server: an <img> loads a photo's
// thumbnail through "quelt-media:", and a <video> plays a clip from the loopback entry point
// that the bridge's file-source URL names, under the app pages' content policy.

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
  const nlohmann::json seed = {
      {"messages",
       {{{"channel_id", "c-general"},
         {"author_id", "u-alice"},
         {"body", "media"},
         {"attachments",
          {{{"kind", "photo"}, {"filename", "p.png"}, {"mime", "image/png"}, {"width", 64}, {"height", 48}},
           {{"kind", "voice"},
            {"filename", "clip.wav"},
            {"mime", "audio/wav"},
            {"base64", base64_encode(tone_wav())}}}}}}}};
  auto seeded = (*server)->request("POST", "/__test/seed", seed.dump());
  ASSERT_TRUE(seeded && seeded->status < 300) << (seeded ? seeded->body : seeded.error());
  auto token = (*server)->sign_in("alice@example.test", "alice-password");
  ASSERT_TRUE(token) << token.error();
  auto page = (*server)->request("GET", "/workspaces/w-acme/channels/c-general/messages?limit=1", {}, *token);
  ASSERT_TRUE(page);
  const auto messages = nlohmann::json::parse(page->body);
  const std::string photo = messages.at(0).at("attachments").at(0).at("id");
  const std::string clip = messages.at(0).at("attachments").at(1).at("id");

  const std::string script = R"JS(
    const shell = window.__QUELT_SHELL__;
    await shell.invoke('engine_set_token', { token: ')JS" +
                             *token + R"JS(' });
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
    const played = await new Promise((resolve) => {
      const video = document.createElement('video');
      video.muted = true;
      const done = (result) => resolve({ ...result, time: video.currentTime, duration: video.duration });
      video.ontimeupdate = () => { if (video.currentTime > 0) done({ playing: true }); };
      video.onerror = () => done({ playing: false, error: video.error && video.error.code });
      setTimeout(() => done({ playing: false, state: video.readyState }), 20000);
      video.src = source;
      document.body.appendChild(video);
      video.play().catch((e) => done({ playing: false, refused: String(e) }));
    });
    return JSON.stringify({ image, played, source });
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
  EXPECT_TRUE(found["played"]["playing"].get<bool>()) << *run;
  std::lock_guard lock(mutex);
  EXPECT_TRUE(warnings.empty()) << warnings.front().error;
}

}  // namespace
}  // namespace quelt::host
