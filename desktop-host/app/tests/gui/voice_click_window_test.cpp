// A voice note played by the user's click in the program's window: Alice signs in, #general shows
// Bob's voice note, and the click on its player's own play button comes from the X server (XTest),
// as a mouse's does. Each case runs a fresh server and a fresh program, so that nothing one case
// fetched or played is at hand in another.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <optional>
#include <nlohmann/json.hpp>
#include <quelt/testing/fake_server_process.hpp>
#include <string>
#include <thread>
#include <vector>

#include "program_page.hpp"
#include "x_click.hpp"
#include "test_host.hpp"

namespace quelt::host {
namespace {

// A loopback relay between the program and the fake server that passes bytes both ways and, once
// slowed, holds each reply: the server's first piece after a request goes on no sooner than that
// long after the request went to the server, and the rest of the reply follows as it comes. A slow
// server as the program meets it, for every request the host makes from then on.
class SlowRelay {
 public:
  explicit SlowRelay(int upstream_port) : upstream_port_(upstream_port) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    if (listener_ < 0) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(listener_, 16) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      return;
    }
    url_ = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    accepting_ = std::thread([this] { accept_all(); });
  }
  SlowRelay(const SlowRelay&) = delete;
  SlowRelay& operator=(const SlowRelay&) = delete;
  // The links and pumps are the accepting thread's until it is joined here.
  ~SlowRelay() {
    shutdown(listener_, SHUT_RDWR);
    if (accepting_.joinable()) accepting_.join();
    for (int fd : sockets_) shutdown(fd, SHUT_RDWR);
    for (std::thread& pump : pumps_) pump.join();
    for (int fd : sockets_) close(fd);
    if (listener_ >= 0) close(listener_);
  }

  // Empty when it could not listen.
  const std::string& url() const { return url_; }
  void slow_replies_by(std::chrono::milliseconds delay) { delay_ = delay.count(); }

 private:
  using Clock = std::chrono::steady_clock;

  // One connection's last request: when its latest piece went to the server.
  struct Link {
    std::atomic<Clock::rep> asked_at{0};
  };

  void accept_all() {
    for (;;) {
      const int client = accept(listener_, nullptr, nullptr);
      if (client < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;  // the listener was shut down
      }
      sockets_.push_back(client);
      const int server = socket(AF_INET, SOCK_STREAM, 0);
      if (server < 0) {
        ADD_FAILURE() << "the relay could not open a socket to the server: " << std::strerror(errno);
        shutdown(client, SHUT_RDWR);
        continue;
      }
      sockets_.push_back(server);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      address.sin_port = htons(static_cast<std::uint16_t>(upstream_port_));
      if (connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        shutdown(client, SHUT_RDWR);
        continue;
      }
      Link& link = links_.emplace_back();
      pumps_.emplace_back([this, client, server, &link] { pump(client, server, link, false); });
      pumps_.emplace_back([this, client, server, &link] { pump(server, client, link, true); });
    }
  }

  // Requests go on at once, stamped; a reply's first piece waits for its request's stamp plus the delay.
  void pump(int from, int to, Link& link, bool replies) {
    char buffer[64 * 1024];
    Clock::rep answered = 0;
    for (;;) {
      const ssize_t got = read(from, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      if (!replies) {
        link.asked_at = Clock::now().time_since_epoch().count();
      } else if (const Clock::rep asked = link.asked_at.load(); asked != answered) {
        answered = asked;
        std::this_thread::sleep_until(Clock::time_point(Clock::duration(asked)) +
                                      std::chrono::milliseconds(delay_.load()));
      }
      for (ssize_t sent = 0; sent < got;) {
        const ssize_t n = send(to, buffer + sent, static_cast<size_t>(got - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        sent += n;
      }
    }
    shutdown(to, SHUT_WR);
  }

  int upstream_port_;
  int listener_ = -1;
  std::string url_;
  std::atomic<long> delay_{0};
  std::thread accepting_;
  std::vector<int> sockets_;
  std::deque<Link> links_;  // a deque keeps each link in place while the pumps hold it
  std::vector<std::thread> pumps_;
};

// Where the clicked note comes from: fetched through the host after the click, each of the server's
// replies coming at once or 1.5 s late (a slow fetch on a loaded machine), or already at hand because the
// user played it and paused it before.
struct Start {
  const char* name;
  int slow_ms;
  bool at_hand;
};

const Start starts[] = {
    {"FetchedThroughTheHost", 0, false},
    {"FetchedThroughTheHostWithTheReply1500msLate", 1500, false},
    {"AtHand", 0, true},
};

void PrintTo(const Start& start, std::ostream* out) { *out << start.name; }

class VoiceClickWindow : public ::testing::TestWithParam<Start> {};

// How many times the host asked the server for the note's link.
int link_requests(const core::testing::FakeServerProcess& server, const std::string& note) {
  auto log = server.request("GET", "/__test/requests");
  if (!log) return -1;
  const auto entries = nlohmann::json::parse(log->body, nullptr, false);
  if (!entries.is_array()) return -1;
  int count = 0;
  for (const auto& entry : entries) {
    if (entry.value("path", "").find("/attachments/" + note + "/link") != std::string::npos) ++count;
  }
  return count;
}

// Waits (in the page) until the note's audio plays past `since`: its time running, and whether it
// is muted; or its error, or a hang.
const std::string played_past = R"JS(
  const { audio, since } = window.__voice;
  const outcome = await new Promise((resolve) => {
    const check = () => {
      if (!audio.paused && audio.currentTime > since) {
        resolve({ playing: true, time: audio.currentTime, muted: audio.muted, after_ms: performance.now() - window.__voice.clicked });
      }
    };
    audio.addEventListener('timeupdate', check);
    audio.addEventListener('error', () => resolve({ playing: false, error: audio.error && audio.error.code }));
    setTimeout(() => resolve({ playing: false, late: true, time: audio.currentTime }), 20000);
    check();
  });
  return JSON.stringify({ ...outcome, trusted: window.__voice.trusted, src: audio.currentSrc });
)JS";

TEST_P(VoiceClickWindow, AClickedVoiceNotePlaysWithSound) {
  const Start& start = GetParam();
  auto server = core::testing::FakeServerProcess::start();
  ASSERT_TRUE(server) << server.error();
  // A ten-second voice note in #general, whose sound the server makes: long enough to pause it.
  auto seeded = testing::seed_message(
      **server, "u-bob",
      {{{"kind", "voice"}, {"filename", "note.wav"}, {"mime", "audio/wav"}, {"duration_ms", 10000}}});
  ASSERT_TRUE(seeded) << seeded.error();
  ASSERT_EQ(seeded->attachment_ids.size(), 1u);
  const std::string& note = seeded->attachment_ids.front();
  const std::string server_url = (*server)->url();
  SlowRelay relay(std::stoi(server_url.substr(server_url.rfind(':') + 1)));
  ASSERT_FALSE(relay.url().empty());

  const std::string find_player = std::string(testing::sign_in_helpers) + R"JS(
    await signIn('alice@example.test', 'alice-password');
    const button = await until(() => document.querySelector('.voice button.play'));
    if (!button) return JSON.stringify({ missing: 'the voice player' });
    const audio = button.closest('.voice').querySelector('audio');
    window.__voice = { button, audio, since: 0, trusted: null, clicked: 0 };
    // Trusted: the event came from the window's input, not from a script.
    document.addEventListener('click', (event) => {
      if (!button.contains(event.target)) return;
      window.__voice.trusted = event.isTrusted;
      window.__voice.clicked = performance.now();
    }, true);
    // Where the button is once the list stops moving (its messages and their layout come in).
    const place = () => JSON.stringify(button.getBoundingClientRect());
    let last = '';
    await until(() => { const now = place(); const still = now === last; last = now; return still; });
    const area = button.getBoundingClientRect();
    return JSON.stringify({ x: Math.round(area.left + area.width / 2), y: Math.round(area.top + area.height / 2) });
  )JS";
  const std::string mark = R"JS(
    window.__voice.since = window.__voice.audio.currentTime;
    window.__voice.trusted = null;
    return JSON.stringify({ src: window.__voice.audio.currentSrc, since: window.__voice.since });
  )JS";

  nlohmann::json before;
  int links_before = -1;
  auto run = testing::run_program(relay.url(), {}, [&](WebKitWebView* view) {
    const std::string placed = testing::page_eval(view, find_player);
    const std::optional<testing::ClickPoint> at = testing::click_point(placed);
    if (!at) return placed;
    if (start.at_hand) {
      // The user played the note and paused it: its source is the page's now.
      testing::click_at(view, *at);
      const std::string first = testing::page_eval(view, played_past);
      if (!nlohmann::json::parse(first, nullptr, false).value("playing", false)) return "first play: " + first;
      testing::click_at(view, *at);
      const std::string paused = testing::page_eval(view, R"JS(
        const { audio } = window.__voice;
        for (let i = 0; i < 300 && !audio.paused; i++) await new Promise((r) => setTimeout(r, 50));
        return String(audio.paused);
      )JS");
      if (paused != "true") return std::string("the pause click did not pause");
    }
    before = nlohmann::json::parse(testing::page_eval(view, mark), nullptr, false);
    links_before = link_requests(**server, note);
    relay.slow_replies_by(std::chrono::milliseconds(start.slow_ms));
    testing::click_at(view, *at);
    return testing::page_eval(view, played_past);
  });
  ASSERT_TRUE(run) << run.error();
  // Read through value(): a failed play's outcome lacks the keys of a playing one, and that outcome
  // is what the log must show.
  const auto outcome = nlohmann::json::parse(*run, nullptr, false);
  ASSERT_TRUE(outcome.is_object()) << *run;
  ASSERT_TRUE(before.is_object()) << *run;
  EXPECT_EQ(outcome.value("playing", false), true) << "refused or silent: " << *run;
  EXPECT_EQ(outcome.value("muted", true), false) << *run;
  EXPECT_EQ(outcome.value("trusted", nlohmann::json()), true) << "not the user's click: " << *run;
  const int links_after = link_requests(**server, note);
  if (start.at_hand) {
    // Played from the source it had, with no new fetch.
    EXPECT_NE(before.value("src", ""), "") << *run;
    EXPECT_EQ(outcome.value("src", "(none)"), before.value("src", "")) << *run;
    EXPECT_GT(before.value("since", 0.0), 0.0) << *run;
    EXPECT_EQ(links_after, links_before) << *run;
  } else {
    // Nothing was at hand: the click fetched the note through the host.
    EXPECT_EQ(before.value("src", "-"), "") << *run;
    EXPECT_EQ(links_before, 0);
    EXPECT_EQ(links_after, 1);
    EXPECT_GE(outcome.value("after_ms", -1.0), start.slow_ms) << *run;
  }
}

INSTANTIATE_TEST_SUITE_P(Starts, VoiceClickWindow, ::testing::ValuesIn(starts),
                         [](const ::testing::TestParamInfo<Start>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace quelt::host
