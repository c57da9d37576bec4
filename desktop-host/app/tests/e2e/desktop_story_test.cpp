// The desktop program as a user meets it: the real composition on an X server against the
// fake server over TLS, with a private session bus whose notification server records each
// notification and clicks the ones whose text starts with "click". One story, step by step,
// from the first start to signing out; each step is a script that clicks and reads the page,
// or a move of another user (or of the release) through the control API.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <quelt/host/compose_program.hpp>
#include <quelt/testing/fake_server_process.hpp>

#include <cstdlib>

#include "focus_elsewhere.hpp"
#include "page_harness.hpp"
#include "private_notification_bus.hpp"
#include "program_page.hpp"
#include "test_host.hpp"

namespace quelt::host {
namespace {

using nlohmann::json;

// Shared by the page steps: waits in the page until a test holds (about half a minute, for a
// loaded machine).
constexpr std::string_view page_helpers = R"JS(
  const until = async (test, tries = 1200) => {
    for (let i = 0; i < tries && !test(); i++) await new Promise((r) => setTimeout(r, 25));
    return test();
  };
  const chatId = () => document.querySelector('.chat-pane')?.dataset.chatId ?? null;
  const chatText = () => document.querySelector('.chat-pane')?.textContent ?? '';
  const row = (name) => [...document.querySelectorAll('.channel-list button.row')]
    .find((r) => r.querySelector('.name')?.textContent.trim() === name);
  const badge = (name) => row(name)?.querySelector('.badge')?.textContent.trim() ?? null;
  // The open chat's rows whose delivery mark says the server has them.
  const sentRows = () => [...document.querySelectorAll('.chat-pane .msg')]
    .filter((r) => r.querySelector('.mark[aria-label="Отправлено"]'));
)JS";

json page_step(WebKitWebView* view, std::string_view body) {
  const std::string found = testing::page_eval(view, std::string(page_helpers) + std::string(body));
  json parsed = json::parse(found, nullptr, false);
  return parsed.is_object() ? parsed : json{{"page", found}};
}

class DesktopStory : public ::testing::Test {
 protected:
  void SetUp() override {
    // Over TLS, as the updater fetches its manifest over https only; the program trusts the
    // server's CA as an extra root.
    auto started = core::testing::FakeServerProcess::start({"--tls"});
    ASSERT_TRUE(started) << started.error();
    server_ = std::move(*started);
    setenv("QUELT_EXTRA_CA_FILE", server_->ca_file().c_str(), 1);
    // A voice note of bob's in general, one before alice's first start (the server makes the clip).
    const json voice_note = {{"messages",
                              {{{"channel_id", "c-general"},
                                {"author_id", "u-bob"},
                                {"body", ""},
                                {"attachments",
                                 {{{"id", "a-voice"},
                                   {"kind", "voice"},
                                   {"filename", "voice.wav"},
                                   {"mime", "audio/wav"},
                                   {"duration_ms", 3000}}}}}}}};
    auto seeded = server_->request("POST", "/__test/seed", voice_note.dump());
    ASSERT_TRUE(seeded) << seeded.error();
    ASSERT_EQ(seeded->status, 204) << seeded->body;
    ASSERT_TRUE(bus_.start(QUELT_FAKE_NOTIFICATION_SERVER, ::testing::TempDir()));
  }
  void TearDown() override { bus_.stop(); }

  // Bob posts in a channel of the default seed, as another client would.
  void bob_posts(std::string_view channel, std::string_view body) {
    auto posted = server_->request("POST", "/__test/messages",
                                   json{{"user_id", "u-bob"}, {"channel_id", channel}, {"body", body}}.dump());
    ASSERT_TRUE(posted) << posted.error();
    EXPECT_EQ(posted->status, 201) << posted->body;
  }

  // What the server holds from alice in a channel of the default seed, oldest first, as bob reads it.
  json alices_messages(std::string_view channel) {
    auto token = server_->sign_in("bob@example.test", "bob-password");
    if (!token) return json{{"sign_in", token.error()}};
    auto listed =
        server_->request("GET", "/workspaces/w-acme/channels/" + std::string(channel) + "/messages", {}, *token);
    if (!listed) return json{{"request", listed.error()}};
    json all = json::parse(listed->body, nullptr, false);
    json own = json::array();
    for (const json& message : all.is_array() ? all : json::array()) {
      if (message.value("author_id", "") == "u-alice") own.push_back(message);
    }
    return own;
  }

  // Alice's sessions on the server that are not ended.
  json alices_live_sessions() {
    auto listed = server_->request("GET", "/__test/sessions?user_id=u-alice");
    if (!listed) return json{{"request", listed.error()}};
    json all = json::parse(listed->body, nullptr, false);
    json live = json::array();
    for (const json& session : all.is_array() ? all : json::array()) {
      if (session.is_object() && !session.value("revoked", true)) live.push_back(session);
    }
    return live;
  }

  std::unique_ptr<core::testing::FakeServerProcess> server_;
  webview_shell::testing::PrivateNotificationBus bus_;
};

TEST_F(DesktopStory, FromTheFirstStartToSigningOut) {
  // The program as it is composed, with the system's notifier on the private bus and the
  // updater reading the fake server's release manifest (it never installs here).
  auto adjust = [this](ProgramParts& parts) {
    parts.updater.endpoints = {server_->url() + "/releases/latest.json"};
    parts.updater.executable = std::nullopt;
  };

  // Gives what stopped the story, or nothing once it went through.
  auto drive = [this](WebKitWebView* view) -> std::string {
    // First start: no stored session, so the sign-in screen; signing in lands in the workspace.
    const json signed_in = page_step(view, R"JS(
      const stored = localStorage.getItem('quelt.auth');
      const form = !!(await until(() => document.getElementById('signin-email')));
      const type = (id, text) => {
        const input = document.getElementById(id);
        input.value = text;
        input.dispatchEvent(new Event('input', { bubbles: true }));
      };
      type('signin-email', 'alice@example.test');
      type('signin-password', 'alice-password');
      document.querySelector('form.form button[type=submit]').click();
      await until(() => row('general') && chatId());
      // General opens with bob's voice note, which it then reads.
      const voice = !!(await until(() => document.querySelector('.chat-pane .msg .voice') && badge('general') === null));
      return JSON.stringify({ stored, form, chat: chatId(), voice,
        channels: [...document.querySelectorAll('.channel-list .name')].map((n) => n.textContent.trim()) });
    )JS");
    EXPECT_TRUE(signed_in.value("stored", json()).is_null()) << signed_in;
    EXPECT_TRUE(signed_in.value("form", false)) << signed_in;
    EXPECT_EQ(signed_in.value("channels", json::array()), json({"general", "random", "private", "news"})) << signed_in;
    EXPECT_EQ(signed_in.value("chat", json()), "c-general") << signed_in;
    EXPECT_TRUE(signed_in.value("voice", false)) << signed_in;

    // Opening another channel shows its conversation.
    const json opened = page_step(view, R"JS(
      row('random').click();
      await until(() => chatId() === 'c-random');
      return JSON.stringify({ chat: chatId(), general: badge('general') });
    )JS");
    EXPECT_EQ(opened.value("chat", json()), "c-random") << opened;
    EXPECT_TRUE(opened.value("general", json()).is_null()) << "general was read: " << opened;

    // Bob's messages: one lands in the open conversation, one raises general's unread count.
    bob_posts("c-random", "Lunch at noon?");
    bob_posts("c-general", "Build is green");
    const json arrived = page_step(view, R"JS(
      await until(() => chatText().includes('Lunch at noon?') && badge('general') === '1');
      return JSON.stringify({ shown: chatText().includes('Lunch at noon?'), general: badge('general') });
    )JS");
    EXPECT_TRUE(arrived.value("shown", false)) << arrived;
    EXPECT_EQ(arrived.value("general", json()), "1") << arrived;

    // Alice answers in random with a text, then pastes a picture, which goes once it has uploaded.
    const json sent = page_step(view, R"JS(
      const area = document.querySelector('.chat-pane .composer textarea');
      area.value = 'Coffee first';
      area.dispatchEvent(new Event('input', { bubbles: true }));
      await until(() => document.querySelector('.chat-pane .composer button.send'));
      document.querySelector('.chat-pane .composer button.send').click();
      const text = await until(() => sentRows().some((r) => r.textContent.includes('Coffee first')));

      const canvas = Object.assign(document.createElement('canvas'), { width: 64, height: 48 });
      const paint = canvas.getContext('2d');
      paint.fillStyle = '#f5a623';
      paint.fillRect(0, 0, 64, 48);
      const blob = await new Promise((done) => canvas.toBlob(done, 'image/png'));
      const clipboard = new DataTransfer();
      clipboard.items.add(new File([blob], 'sunset.png', { type: 'image/png' }));
      area.dispatchEvent(new ClipboardEvent('paste', { clipboardData: clipboard, bubbles: true, cancelable: true }));
      const previewed = await until(() => document.querySelector('.preview footer button.primary'));
      document.querySelector('.preview footer button.primary')?.click();
      const picture = await until(() => sentRows().some((r) => r.querySelector('.attachments .tile')));
      return JSON.stringify({ text, previewed: !!previewed, picture, chat: chatId() });
    )JS");
    EXPECT_TRUE(sent.value("text", false)) << sent;
    EXPECT_TRUE(sent.value("previewed", false)) << sent;
    EXPECT_TRUE(sent.value("picture", false)) << sent;
    EXPECT_EQ(sent.value("chat", json()), "c-random") << sent;
    const json stored = alices_messages("c-random");
    if (stored.size() != 2u) return "alice's messages on the server: " + stored.dump();
    EXPECT_EQ(stored[0].value("body", ""), "Coffee first") << stored;
    EXPECT_TRUE(stored[0].value("attachments", json::array()).empty()) << stored;
    const json attached = stored[1].value("attachments", json::array());
    if (attached.size() != 1u) return "the picture's message on the server: " + stored[1].dump();
    EXPECT_EQ(attached[0].value("kind", ""), "photo") << stored;
    EXPECT_TRUE(attached[0].value("mime", "").starts_with("image/")) << stored;

    // With alice in another program, bob's mention in general becomes a desktop notification;
    // the notification server clicks it (its text starts with "click"), which opens general.
    GtkWindow* window = testing::main_gtk_window();
    testing::FocusElsewhere elsewhere;
    if (!elsewhere.taken()) return "another X client could not take the focus";
    if (!testing::spin_until([window] { return !gtk_window_is_active(window); }, 5000)) {
      return "the program's window kept the focus";
    }
    const std::size_t logged = bus_.log_lines().size();
    bob_posts("c-general", "click here, @alice");
    const json clicked = page_step(view, R"JS(
      await until(() => chatId() === 'c-general' && chatText().includes('click here, @alice'));
      return JSON.stringify({ chat: chatId(), shown: chatText().includes('click here, @alice') });
    )JS");
    EXPECT_EQ(clicked.value("chat", json()), "c-general") << clicked;
    EXPECT_TRUE(clicked.value("shown", false)) << clicked;
    const std::vector<std::string> lines = bus_.log_lines();
    if (lines.size() != logged + 1) return "notifications shown: " + json(lines).dump();
    const json shown = json::parse(lines.back(), nullptr, false);
    if (!shown.is_object()) return "the notification server logged: " + lines.back();
    EXPECT_EQ(shown.value("summary", ""), "\u2068@bob\u2069 упомянул вас") << shown;
    EXPECT_EQ(shown.value("body", ""), "click here, @alice") << shown;

    // Bob's voice note in general plays: its sound comes through the REST bridge as an object URL.
    const json played = page_step(view, R"JS(
      const voice = document.querySelector('.chat-pane .msg .voice');
      const audio = voice?.querySelector('audio');
      if (!audio) return JSON.stringify({ found: false });
      let playingEvent = false;
      audio.addEventListener('playing', () => { playingEvent = true; });
      voice.querySelector('button.play').click();
      await until(() => audio.currentTime > 0.2 || audio.error);
      return JSON.stringify({ found: true, playingEvent, time: audio.currentTime, error: audio.error?.code ?? null,
        source: audio.currentSrc.split(':')[0], button: voice.querySelector('button.play').getAttribute('aria-label') });
    )JS");
    EXPECT_TRUE(played.value("found", false)) << played;
    EXPECT_TRUE(played.value("playingEvent", false)) << played;
    EXPECT_GT(played.value("time", 0.0), 0.2) << played;
    EXPECT_EQ(played.value("source", ""), "blob") << played;
    EXPECT_EQ(played.value("button", ""), "Пауза") << played;

    // A newer release is out: checking from the about panel offers it (the release's signature
    // is only read when it is installed).
    const json release = {{"release",
                           {{"version", "0.3.0"},
                            {"platforms",
                             {{release_target(),
                               {{"url", server_->url() + "/releases/quelt-desktop-0.3.0"},
                                {"signature", "bm90IGluc3RhbGxlZCBoZXJl"}}}}}}}};
    auto released = server_->request("PUT", "/__test/release", release.dump());
    if (!released || released->status != 204) return "the release was not put in place";
    const json offered = page_step(view, R"JS(
      document.querySelector('[data-account-button]').click();
      await until(() => document.querySelector('.account-menu'));
      [...document.querySelectorAll('.account-menu button')]
        .find((b) => b.querySelector('.label')?.textContent.trim() === 'О приложении')?.click();
      await until(() => document.querySelector('.update button'));
      const running = document.querySelector('.version')?.textContent.trim() ?? null;
      [...document.querySelectorAll('.update button')].find((b) => b.textContent.trim() === 'Проверить обновления')?.click();
      const update = () => document.querySelector('.update')?.textContent.replace(/\s+/g, ' ').trim() ?? '';
      await until(() => update().includes('Доступна версия') || update().includes('Не удалось'));
      return JSON.stringify({ running, update: update() });
    )JS");
    EXPECT_EQ(offered.value("running", ""), "Версия 0.2.0") << offered;
    EXPECT_EQ(offered.value("update", ""), "Установить и перезапустить Доступна версия 0.3.0") << offered;

    // Signing out leaves no session: none in the page's storage, none on the server, and the
    // token the host keeps for the media scheme opens nothing any more.
    if (alices_live_sessions().size() != 1u)
      return "alice's sessions before signing out: " + alices_live_sessions().dump();
    const json signed_out = page_step(view, R"JS(
      // A voice note through the host's media scheme, as far as its first frames.
      const loads = () => new Promise((done) => {
        const audio = document.createElement('audio');
        audio.onloadedmetadata = () => done(true);
        audio.onerror = () => done(false);
        audio.src = window.__QUELT_SHELL__.fileSourceUrl('a-voice', 'quelt-media');
        audio.load();
      });
      const before = await loads();
      const stored = localStorage.getItem('quelt.auth');
      document.querySelector('[aria-label="Закрыть"]')?.click();
      await until(() => !document.querySelector('.update'));
      document.querySelector('[data-account-button]').click();
      await until(() => document.querySelector('.account-menu'));
      [...document.querySelectorAll('.account-menu button')].find((b) => b.textContent.trim() === 'Выйти')?.click();
      const screen = await until(() => [...document.querySelectorAll('h1')].some((h) => h.textContent.trim() === 'Вход в Quelt'));
      const tokens = stored ? Object.values(JSON.parse(stored)).filter((v) => typeof v === 'string' && v.length > 20) : [];
      const kept = Object.keys(localStorage).filter((key) => tokens.some((t) => localStorage.getItem(key).includes(t)));
      // The page does not wait for the sign-out request, so the server ends the session a moment later.
      let after = true;
      for (let i = 0; i < 40 && after; i++) {
        after = await loads();
        if (after) await new Promise((r) => setTimeout(r, 250));
      }
      return JSON.stringify({ before, stored: stored !== null, tokens: tokens.length, screen, kept,
        auth: localStorage.getItem('quelt.auth'), after });
    )JS");
    EXPECT_TRUE(signed_out.value("before", false)) << signed_out;
    EXPECT_TRUE(signed_out.value("stored", false)) << signed_out;
    EXPECT_EQ(signed_out.value("tokens", 0), 2) << "the access and the refresh token: " << signed_out;
    EXPECT_TRUE(signed_out.value("screen", false)) << signed_out;
    EXPECT_EQ(signed_out.value("kept", json()), json::array()) << signed_out;
    EXPECT_TRUE(signed_out.value("auth", json("?")).is_null()) << signed_out;
    EXPECT_FALSE(signed_out.value("after", true)) << signed_out;
    EXPECT_EQ(alices_live_sessions(), json::array());

    // The next start of the page finds no session and asks to sign in.
    webkit_web_view_reload(view);
    EXPECT_TRUE(testing::spin_until([view] { return !webkit_web_view_is_loading(view); }, 20000))
        << "the page did not load again";
    const json restarted = page_step(view, R"JS(
      const form = !!(await until(() => document.getElementById('signin-email')));
      return JSON.stringify({ form, chat: chatId(), auth: localStorage.getItem('quelt.auth') });
    )JS");
    EXPECT_TRUE(restarted.value("form", false)) << restarted;
    EXPECT_TRUE(restarted.value("chat", json("?")).is_null()) << restarted;
    EXPECT_TRUE(restarted.value("auth", json("?")).is_null()) << restarted;
    return {};
  };

  auto run = testing::run_program(server_->url(), adjust, drive);
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(*run, "") << "the story stopped";
}

}  // namespace
}  // namespace quelt::host
