// The media scheme in a real window against the fake server: an <img> loads a photo's
// thumbnail through "quelt-media:", and a <video> plays a clip from the loopback entry point
// that the bridge's file-source URL names, under the app pages' content policy.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <quelt/host/app_context.hpp>
#include <quelt/host/base64.hpp>
#include <quelt/host/invoke_handler.hpp>
#include <quelt/host/media_scheme.hpp>
#include <quelt/host/setup_app.hpp>
#include <quelt/host/shell_application.hpp>
#include <quelt/testing/fake_server_process.hpp>
#include <quelt/testing/temporary_folder.hpp>
#include <thread>
#include <webview_shell/plugins/dialog.hpp>
#include <webview_shell/plugins/process.hpp>

#include "page_harness.hpp"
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

  core::testing::TemporaryFolder home;
  const FixedEnvironment environment({{"XDG_CONFIG_HOME", (home.path() / "config").string()},
                                      {"XDG_DATA_HOME", (home.path() / "data").string()},
                                      {"QUELT_SERVER_URL", (*server)->url()}});
  std::optional<AppContext> context;
  std::thread([&context] { app_context_thread_main(context, embedded_frontend_assets()); }).join();
  auto folders = resolve_app_folders(context->config.identity.identifier, environment);
  ASSERT_TRUE(folders);

  webview_shell::testing::use_test_display();
  webview_shell::AppBuilder builder;
  builder.plugin(webview_shell::dialog_plugin()).plugin(webview_shell::process_plugin());
  std::mutex mutex;
  std::vector<MediaWarning> warnings;
  builder.async_uri_scheme("quelt-media", media_protocol_handler([&](const MediaWarning& warning) {
                             std::lock_guard lock(mutex);
                             warnings.push_back(warning);
                           }),
                           webview_shell::SchemeOptions{.loopback = true});
  builder.setup(setup_app(folders, environment));
  builder.invoke_handler(invoke_handler(CommandContext{context->package.version, folders, &environment}));
  auto app = build_application(builder, std::move(*context), folders->data_dir, {});
  ASSERT_TRUE(app) << app.error();

  struct Probe {
    webview_shell::Application* app;
    std::string script;
    std::string found;
  } probe{app->get(),
          R"JS(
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
  )JS",
          {}};
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto* p = static_cast<Probe*>(data);
        WebKitWebView* view = nullptr;
        testing::spin_until([&view] { return (view = testing::main_web_view()) != nullptr; }, 10000);
        testing::spin_until([view] { return view && !webkit_web_view_is_loading(view); }, 20000);
        p->found = testing::page_eval(view, p->script);
        p->app->exit(0);
        return G_SOURCE_REMOVE;
      },
      &probe);
  auto code = (*app)->run();
  ASSERT_TRUE(code) << code.error();

  auto found = nlohmann::json::parse(probe.found, nullptr, false);
  ASSERT_TRUE(found.is_object()) << probe.found;
  EXPECT_TRUE(found["image"]["loaded"].get<bool>()) << probe.found;
  EXPECT_EQ(found["image"]["width"], 64) << probe.found;  // the seeded photo is its own thumbnail
  EXPECT_TRUE(found["source"].get<std::string>().starts_with("http://127.0.0.1:")) << probe.found;
  EXPECT_TRUE(found["played"]["playing"].get<bool>()) << probe.found;
  std::lock_guard lock(mutex);
  EXPECT_TRUE(warnings.empty()) << warnings.front().error;
}

}  // namespace
}  // namespace quelt::host
