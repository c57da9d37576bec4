/*
 * Checks a local HTTP server that passes requests under a secret path prefix to scheme handlers,
 * and the head reader and parser it relies on. The fixture starts a server with one "media"
 * handler, which records each request and replies from a runtime thread; tests send raw bytes
 * through Peer and compare both the reply and the recorded requests. An empty record shows that a
 * request was refused before any handler ran. Later tests restart the server with small limits to
 * check head size, deadlines, the connection cap, send time-outs and running out of descriptors.
 */
#include "loopback_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include "http_request.hpp"

namespace webview_shell {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A raw connection to the entry point.
class Peer {
 public:
  // Makes the socket without connecting it, so a test can hold a descriptor before it uses up the
  // rest.
  Peer() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
  explicit Peer(std::uint16_t port) : Peer() { connect(port); }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;
  ~Peer() { ::close(fd_); }

  // Success means only that the kernel completed the connection; the server may not have accepted
  // it yet.
  void connect(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  // MSG_NOSIGNAL keeps a connection the server has already closed from killing the test with
  // SIGPIPE. The error is dropped, as the next read() notices the close.
  void send(std::string_view bytes) { (void)::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  // What arrives until the server closes the connection or the wait is over.
  std::string read(std::chrono::milliseconds wait) {
    std::string reply;
    const auto until = Clock::now() + wait;
    for (;;) {
      // Rounded up, so a remainder of 0.4 ms still waits 1 ms instead of ending the read early.
      auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
      pollfd ready{fd_, POLLIN, 0};
      // When the time runs out, closed_ stays false, so callers can tell a silent open connection
      // from one the server has ended.
      if (left <= 0 || ::poll(&ready, 1, static_cast<int>(left)) <= 0) return reply;
      char buffer[4096];
      ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
      // Zero is an orderly close and a negative result an error such as a reset; both count as
      // closed.
      if (got <= 0) {
        closed_ = true;
        return reply;
      }
      reply.append(buffer, static_cast<std::size_t>(got));
    }
  }
  bool connected() const { return connected_; }
  bool closed() const { return closed_; }

 private:
  int fd_;
  bool connected_ = false;
  bool closed_ = false;
};

// Sends raw request bytes and reads the whole reply (the server closes the connection).
std::string exchange(std::uint16_t port, const std::string& request) {
  // A failed connection returns a text that matches no expected status line, so the caller's check
  // fails with the cause in view.
  Peer peer(port);
  if (!peer.connected()) return "connect failed";
  peer.send(request);
  return peer.read(5'000ms);
}

class LoopbackServerTest : public ::testing::Test {
 protected:
  void SetUp() override { start(); }

  void start(LoopbackLimits limits = {}) {
    // SetUp has already started a server with default limits; a test that calls start() again
    // drops it first. The address strings are rebuilt below because they belong to the new server.
    server_.reset();
    std::map<std::string, LoopbackHandler, std::less<>> schemes;
    schemes["media"] = [this](SchemeRequest request, SchemeResponder responder) {
      {
        // Handlers run outside the test's thread, so seen_ is touched only under the lock.
        std::lock_guard lock(mutex_);
        seen_.push_back(request);
      }
      // The false length of 999 and the allow-origin header are there for the server to replace
      // and to drop. body_ is copied here, so changing it later affects only requests handled
      // after that.
      SchemeResponse response{206,
                              {{"access-control-allow-origin", "*"},
                               {"content-range", "bytes 0-3/10"},
                               {"content-length", "999"},
                               {"content-type", "audio/wav"}},
                              body_};
      // Replies come later and from another thread.
      runtime_.spawn([responder = std::move(responder), response = std::move(response)]() mutable {
        responder.respond(std::move(response));
      });
    };
    auto server = LoopbackServer::start(std::move(schemes), runtime_, limits);
    ASSERT_TRUE(server) << server.error();
    server_ = std::move(*server);
    base_ = server_->base_url("media");
    prefix_ = base_.substr(base_.find('/', 7));  // "/<secret>/media/"
    host_ = "127.0.0.1:" + std::to_string(server_->port());
  }

  std::string request(const std::string& target, const std::string& host, const std::string& method = "GET") {
    return method + " " + target + " HTTP/1.1\r\nHost: " + host + "\r\nRange: bytes=0-3\r\nUser-Agent: test\r\n\r\n";
  }
  std::string get(const std::string& target, const std::string& host, const std::string& method = "GET") {
    return exchange(server_->port(), request(target, host, method));
  }

  std::vector<SchemeRequest> seen() {
    // The copy is made under the lock, so tests can inspect it while handlers still run.
    std::lock_guard lock(mutex_);
    return seen_;
  }

  // Declared before server_ and so destroyed after it, because the server uses this runtime. The
  // test that keeps every runtime thread busy starts four tasks to match this count.
  TaskRuntime runtime_{4};
  std::string body_ = "RIFF";
  std::unique_ptr<LoopbackServer> server_;
  std::string base_, prefix_, host_;
  std::mutex mutex_;
  std::vector<SchemeRequest> seen_;
};

TEST_F(LoopbackServerTest, ServesTheSchemeUnderTheSecretPrefix) {
  EXPECT_TRUE(base_.starts_with("http://127.0.0.1:"));
  auto reply = get(prefix_ + "abc%2Fdef?variant=thumb", host_);
  EXPECT_TRUE(reply.starts_with("HTTP/1.1 206 Partial Content\r\n")) << reply;
  EXPECT_NE(reply.find("content-range: bytes 0-3/10\r\n"), std::string::npos);
  EXPECT_NE(reply.find("content-type: audio/wav\r\n"), std::string::npos);
  // The length is that of the four bytes in "RIFF", not the handler's 999.
  EXPECT_NE(reply.find("Content-Length: 4\r\n"), std::string::npos);
  EXPECT_EQ(reply.find("999"), std::string::npos);
  EXPECT_EQ(reply.find("access-control-allow-origin"), std::string::npos);
  EXPECT_TRUE(reply.ends_with("\r\n\r\nRIFF"));

  auto requests = seen();
  ASSERT_EQ(requests.size(), 1u);
  // The handler sees the scheme's own address: the secret is gone, while the escaped slash and the
  // query arrive as they were sent.
  EXPECT_EQ(requests[0].uri, "media://localhost/abc%2Fdef?variant=thumb");
  EXPECT_EQ(requests[0].method, "GET");
  // The request spelled the name "Range", so this lookup ignores case.
  EXPECT_EQ(requests[0].header("range"), "bytes=0-3");
}

TEST_F(LoopbackServerTest, HeadGetsNoBody) {
  auto reply = get(prefix_ + "abc", host_, "HEAD");
  EXPECT_TRUE(reply.starts_with("HTTP/1.1 206")) << reply;
  EXPECT_TRUE(reply.ends_with("\r\n\r\n"));
}

TEST_F(LoopbackServerTest, RefusesWithoutSecretHostOrScheme) {
  // The prefix is one slash, the secret and the seven characters of "/media/", hence the 8.
  const std::string secret = prefix_.substr(1, prefix_.size() - 8);
  struct Case {
    std::string target;
    std::string host;
    std::string method;
    const char* status;
  };
  // Each row spoils one thing in an otherwise good request: the secret missing, one character too
  // long or too short, an unknown scheme, a host by another name, without its port or foreign, and
  // the method.
  const Case cases[] = {
      {"/media/abc", host_, "GET", "404"},
      {"/" + secret + "x/media/abc", host_, "GET", "404"},
      {"/" + secret.substr(1) + "/media/abc", host_, "GET", "404"},
      {"/" + secret + "/other/abc", host_, "GET", "404"},
      {prefix_ + "abc", "localhost:" + std::to_string(server_->port()), "GET", "403"},
      {prefix_ + "abc", "127.0.0.1", "GET", "403"},
      {prefix_ + "abc", "evil.example:" + std::to_string(server_->port()), "GET", "403"},
      {prefix_ + "abc", host_, "POST", "405"},
  };
  for (const auto& c : cases) {
    auto reply = get(c.target, c.host, c.method);
    EXPECT_TRUE(reply.starts_with(std::string("HTTP/1.1 ") + c.status)) << c.target << " " << c.host << ": " << reply;
  }
  // A missing Host is refused like a wrong one, with 403, while a head that does not parse gets
  // 400.
  EXPECT_TRUE(exchange(server_->port(), "GET " + prefix_ + "abc HTTP/1.1\r\n\r\n").starts_with("HTTP/1.1 403"));
  EXPECT_TRUE(exchange(server_->port(), "garbage\r\n\r\n").starts_with("HTTP/1.1 400"));
  EXPECT_TRUE(seen().empty());
}

TEST(HttpRequestHead, Parsing) {
  auto head = parse_http_request_head("GET /a?b HTTP/1.1\r\nHost: 127.0.0.1:9\r\nRange:  bytes=1-2 \r\n\r\n");
  ASSERT_TRUE(head) << head.error();
  EXPECT_EQ(head->method, "GET");
  EXPECT_EQ(head->target, "/a?b");
  // Blanks around a value are trimmed; the spelling of names and the order of the headers are
  // kept.
  EXPECT_EQ(head->headers, (std::vector<Header>{{"Host", "127.0.0.1:9"}, {"Range", "bytes=1-2"}}));
  // In turn: no closing blank line, no version, a target without a leading slash, another version,
  // a header without a colon, a control byte in a name, and a method with a character that is not
  // allowed.
  for (const char* bad :
       {"GET /a HTTP/1.1\r\n", "GET /a\r\n\r\n", "GET a HTTP/1.1\r\n\r\n", "GET /a HTTP/2\r\n\r\n",
        "GET /a HTTP/1.1\r\nNo colon\r\n\r\n", "GET /a HTTP/1.1\r\nBad\x01: x\r\n\r\n", "G(T /a HTTP/1.1\r\n\r\n"}) {
    EXPECT_FALSE(parse_http_request_head(bad)) << bad;
  }
}

TEST_F(LoopbackServerTest, RefusesTwoHostsAndDotSegmentsBeforeAnyHandler) {
  struct Case {
    std::string target;
    const char* status;
  };
  // An escaped dot counts as a dot in either case, and an escaped slash parts segments, so
  // "a%2F..%2Fb" is treated as "a/../b". The last refused row would lead back to a valid address
  // if it were resolved; it is refused all the same.
  const Case cases[] = {
      {prefix_ + "../media/abc", "404"},
      {prefix_ + "a/./b", "404"},
      {prefix_ + "a/..", "404"},
      {prefix_ + "%2e%2E/abc", "404"},
      {prefix_ + "%2E?variant=thumb", "404"},
      {prefix_ + "a%2F..%2Fb", "404"},
      {prefix_ + "..%2F..%2Fusers%2Fme", "404"},
      {prefix_ + "a/%2e%2e/%zz", "404"},
      {"/" + prefix_.substr(1, prefix_.find('/', 1)) + "../" + prefix_.substr(1) + "abc", "404"},
      // Dots that are not a whole segment, and dots in the query, are a media id's own.
      {prefix_ + "a..b", "206"},
      {prefix_ + "...", "206"},
      {prefix_ + ".hidden", "206"},
      {prefix_ + "abc?next=../x", "206"},
  };
  std::size_t served = 0;
  for (const auto& c : cases) {
    auto reply = get(c.target, host_);
    EXPECT_TRUE(reply.starts_with(std::string("HTTP/1.1 ") + c.status)) << c.target << ": " << reply;
    if (std::string_view(c.status) == "206") ++served;
  }
  // Four rows expect 206, so the handler must have run exactly four times.
  EXPECT_EQ(seen().size(), served);

  // The doubled header is refused even when both values agree, when the names differ in case, and
  // whichever place the right host takes.
  for (const std::string& hosts : {"Host: " + host_ + "\r\nHost: " + host_, "Host: " + host_ + "\r\nhost: evil.example",
                                   "Host: evil.example\r\nHost: " + host_}) {
    auto reply = exchange(server_->port(), "GET " + prefix_ + "abc HTTP/1.1\r\n" + hosts + "\r\n\r\n");
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 400 Bad Request\r\n")) << hosts << ": " << reply;
  }
  EXPECT_EQ(seen().size(), served);
}

TEST_F(LoopbackServerTest, LineFeedsAloneAreAnsweredAtOnce) {
  // The first head uses bare line feeds throughout, the second only one at its end. Neither ever
  // reaches a proper blank line, so a server that waited for one would hold the connection until a
  // deadline.
  for (const std::string& head : {"GET " + prefix_ + "abc HTTP/1.1\nHost: " + host_ + "\n\n",
                                  "GET " + prefix_ + "abc HTTP/1.1\r\nHost: " + host_ + "\n"}) {
    Peer peer(server_->port());
    peer.send(head);  // and the connection stays open
    const auto sent = Clock::now();
    auto reply = peer.read(5'000ms);
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 400 Bad Request\r\n")) << reply;
    EXPECT_TRUE(peer.closed());
    EXPECT_LT(Clock::now() - sent, 3'000ms);
  }
  EXPECT_TRUE(seen().empty());
}

TEST_F(LoopbackServerTest, TheHeadLimitIsExact) {
  constexpr std::size_t limit = 512;
  start({.max_head_bytes = limit});
  const std::string plain = request(prefix_ + "abc", host_);
  for (std::size_t size : {limit - 1, limit, limit + 1, limit + 4096}) {
    // The padding line goes in before the closing blank line. Its name, colon and space take 11
    // bytes and its line end 2, hence the 13: a plain head of 112 bytes padded to 512 gets 387
    // letters.
    std::string head = plain;
    head.insert(head.size() - 2, "X-Padding: " + std::string(size - plain.size() - 13, 'p') + "\r\n");
    ASSERT_EQ(head.size(), size);
    auto reply = exchange(server_->port(), head);
    const char* status = size <= limit ? "HTTP/1.1 206 " : "HTTP/1.1 431 Request Header Fields Too Large\r\n";
    EXPECT_TRUE(reply.starts_with(status)) << size << ": " << reply;
  }
  // Only the sizes 511 and 512 reach the handler.
  EXPECT_EQ(seen().size(), 2u);
}

TEST(HttpHeadReader, FramesTheHeadExactly) {
  using State = HttpHeadReader::State;
  const std::string head = "GET / HTTP/1.1\r\nHost: h\r\n\r\n";
  struct Case {
    std::string bytes;
    std::size_t limit;
    State state;
    std::size_t taken;  // bytes of the head kept
  };
  // The full head is 27 bytes. Bytes after it are not taken, a limit of 27 still fits, and a limit
  // of 26 keeps 26 and fails. A bare line feed is itself not kept, so the count stops just before
  // it: 14 after the request line, 23 after the Host line.
  const Case cases[] = {
      {head, 64, State::complete, head.size()},
      {head + "GET /next", 64, State::complete, head.size()},
      {head, head.size(), State::complete, head.size()},
      {head, head.size() - 1, State::too_large, head.size() - 1},
      {"GET / HTTP/1.1\r\nHost: h\r\n", 64, State::reading, 25},
      {"GET / HTTP/1.1\nHost: h\n\n", 64, State::bare_line_feed, 14},
      {"GET / HTTP/1.1\r\nHost: h\n", 64, State::bare_line_feed, 23},
      {"\n", 64, State::bare_line_feed, 0},
  };
  for (const auto& c : cases) {
    HttpHeadReader whole(c.limit);
    EXPECT_EQ(whole.feed(c.bytes), c.state) << c.bytes;
    EXPECT_EQ(whole.head().size(), c.taken) << c.bytes;
    // Byte by byte, as a slow peer sends it, it frames the same.
    HttpHeadReader trickled(c.limit);
    // Feeding goes on after a final state is reached, so this also checks that later bytes change
    // neither the state nor the head.
    for (char byte : c.bytes) trickled.feed(std::string_view(&byte, 1));
    EXPECT_EQ(trickled.state(), c.state) << c.bytes;
    EXPECT_EQ(trickled.head(), whole.head()) << c.bytes;
    // For the 27-byte head under a limit of 64, 37 bytes of room remain.
    EXPECT_EQ(trickled.room(), c.limit - c.taken);
  }
}

// Peers that open connections and send little or nothing take no runtime thread: a valid
// request is answered, and other runtime work runs, while they wait.
TEST_F(LoopbackServerTest, IdleAndTricklingPeersHoldNoRuntimeThread) {
  std::vector<std::unique_ptr<Peer>> idle;
  // Twelve peers are three times the runtime's four threads, so if each one held a thread nothing
  // below could run. Half send the start of a request, half send nothing.
  for (int i = 0; i < 12; ++i) {
    idle.push_back(std::make_unique<Peer>(server_->port()));
    if (i % 2 == 0) idle.back()->send("GET " + prefix_);
  }
  std::this_thread::sleep_for(100ms);

  const auto asked = Clock::now();
  auto reply = get(prefix_ + "abc", host_);
  EXPECT_TRUE(reply.starts_with("HTTP/1.1 206")) << reply;
  std::promise<void> ran;
  runtime_.spawn([&ran] { ran.set_value(); });
  EXPECT_EQ(ran.get_future().wait_for(3'000ms), std::future_status::ready);
  EXPECT_LT(Clock::now() - asked, 3'000ms);
}

// Refusals are answered by the entry point itself, even while every runtime thread is busy.
TEST_F(LoopbackServerTest, OnlyARoutedRequestReachesTheRuntime) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // One blocked task for each of the four threads; the shared future lets a single release wake
  // them all.
  for (int i = 0; i < 4; ++i) runtime_.spawn([released] { released.wait(); });

  const auto asked = Clock::now();
  EXPECT_TRUE(get("/media/abc", host_).starts_with("HTTP/1.1 404"));
  EXPECT_TRUE(get(prefix_ + "abc", "evil.example").starts_with("HTTP/1.1 403"));
  EXPECT_TRUE(exchange(server_->port(), "garbage\r\n\r\n").starts_with("HTTP/1.1 400"));
  EXPECT_LT(Clock::now() - asked, 3'000ms);
  EXPECT_TRUE(seen().empty());
  // The last request needs this first, since the handler's reply is itself a task on the runtime.
  release.set_value();
  EXPECT_TRUE(get(prefix_ + "abc", host_).starts_with("HTTP/1.1 206"));
}

TEST_F(LoopbackServerTest, AHeadMustArriveWithinItsDeadline) {
  start({.head_deadline = 300ms});
  Peer trickling(server_->port());
  const auto accepted = Clock::now();
  const std::string head = request(prefix_ + "abc", host_);
  // A byte every 50 ms: each read is quick, the head never completes in time.
  for (std::size_t i = 0; i < head.size() - 2 && !trickling.closed(); ++i) {
    trickling.send(head.substr(i, 1));
    trickling.read(50ms);
  }
  EXPECT_TRUE(trickling.closed());
  const auto held = Clock::now() - accepted;
  // Slightly under 300 ms, because the server may have started its own clock before this one was
  // read.
  EXPECT_GE(held, 250ms);
  EXPECT_LT(held, 3'000ms);

  Peer silent(server_->port());
  // A peer that misses the deadline is closed without any reply.
  EXPECT_EQ(silent.read(5'000ms), "");
  EXPECT_TRUE(silent.closed());
}

// At the cap a new connection takes the place of the oldest one still sending its head.
TEST_F(LoopbackServerTest, AtTheCapTheOldestPeerStillSendingItsHeadMakesRoom) {
  // With a deadline of a minute, only the cap can be the reason that a connection closes during
  // this test.
  start({.head_deadline = 60'000ms, .max_connections = 2});
  Peer oldest(server_->port());
  Peer second(server_->port());
  second.send("GET " + prefix_);
  // Gives the server time to accept both peers, so the third really arrives at a full house.
  std::this_thread::sleep_for(100ms);

  Peer asking(server_->port());
  asking.send(request(prefix_ + "abc", host_));
  EXPECT_TRUE(asking.read(5'000ms).starts_with("HTTP/1.1 206"));
  EXPECT_EQ(oldest.read(5'000ms), "");
  EXPECT_TRUE(oldest.closed());
  // Nothing comes and the wait runs out, so the second peer is still connected: only one place was
  // cleared.
  EXPECT_EQ(second.read(100ms), "");
  EXPECT_FALSE(second.closed());
}

// Another local user's idle connections, far more than the cap, keep no request with the
// secret out.
TEST_F(LoopbackServerTest, ManyIdlePeersDoNotDenyTheEntryPoint) {
  // The long deadline keeps idle peers from simply expiring, so the request must get in while they
  // are still waiting.
  start({.head_deadline = 60'000ms});
  std::vector<std::unique_ptr<Peer>> idle;
  for (int i = 0; i < 200; ++i) idle.push_back(std::make_unique<Peer>(server_->port()));
  EXPECT_TRUE(get(prefix_ + "abc", host_).starts_with("HTTP/1.1 206"));
}

// A peer that asks and never reads is dropped at the send time-out, which frees its place.
TEST_F(LoopbackServerTest, ARepliesSendTimesOut) {
  // With a single place, the next peer can be served only once the stalled one has been dropped.
  start({.send_timeout = 300ms, .max_connections = 1});
  body_ = std::string(16 * 1024 * 1024, 'x');  // more than the socket buffers hold
  Peer stalled(server_->port());
  stalled.send(request(prefix_ + "abc", host_));
  // The handler must have copied the large body before body_ is set back below.
  std::this_thread::sleep_for(100ms);

  body_ = "RIFF";
  const auto asked = Clock::now();
  Peer next(server_->port());
  next.send(request(prefix_ + "abc", host_));
  auto reply = next.read(8'000ms);
  EXPECT_TRUE(reply.starts_with("HTTP/1.1 206") && reply.ends_with("RIFF")) << reply.substr(0, 100);
  EXPECT_LT(Clock::now() - asked, 6'000ms);
}

// When descriptors run out, accept fails until one is free; the entry point waits between
// tries instead of spinning, and serves the connection once it can.
TEST_F(LoopbackServerTest, AcceptFailureBacksOff) {
  Peer waiting;  // its descriptor made while there are some
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  int highest = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    highest = std::max(highest, std::stoi(entry.path().filename().string()));
  }
  // The limit is one above the highest number a descriptor may have: with 20 as the highest in
  // use, it becomes 36 and numbers up to 35 remain possible. It has to stay above the descriptors
  // already open, with a few spare.
  rlimit lowered = saved;
  lowered.rlim_cur = static_cast<rlim_t>(highest + 16);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  std::vector<int> filler;
  // Duplicates until dup fails, which also fills gaps among the lower numbers.
  for (int fd; (fd = ::dup(STDERR_FILENO)) >= 0;) filler.push_back(fd);

  // The kernel completes this connection without a descriptor on the server's side, so it stays
  // pending while accept keeps failing.
  waiting.connect(server_->port());
  waiting.send(request(prefix_ + "abc", host_));
  // This clock counts the processor time of the whole process, the server's threads included,
  // while this thread only sleeps.
  timespec before{}, after{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &before);
  std::this_thread::sleep_for(500ms);
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &after);
  // The nanosecond part may be negative and still adds up: from 1.9 s to 2.01 s gives 1000 - 890 =
  // 110 ms.
  const std::chrono::milliseconds busy((after.tv_sec - before.tv_sec) * 1'000 +
                                       (after.tv_nsec - before.tv_nsec) / 1'000'000);

  // Descriptors are freed before the reply is read, as the server cannot accept the waiting
  // connection until then.
  for (int fd : filler) ::close(fd);
  ::setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_TRUE(waiting.connected());
  EXPECT_LT(busy, 100ms) << "processor time while accept failed for half a second";
  EXPECT_TRUE(waiting.read(5'000ms).starts_with("HTTP/1.1 206"));
}

}  // namespace
}  // namespace webview_shell
