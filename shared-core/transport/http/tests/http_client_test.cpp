/*
 * Tests the client end to end against loopback servers that record what arrives and answer with
 * scripted replies. Most tests go through fetch, which sends a request, reads the whole body and
 * folds the result into an Outcome; those about streaming, headers or dropping use the response
 * directly. A failure before the head is complete has status 0 and an error naming the URL, while
 * one in the body keeps the status. The timeout tests build clients with short limits and compare
 * elapsed time with bounds far enough apart to tell which limit acted.
 */
#include <quelt/http/http_client.hpp>
#include <quelt/testing/loopback_server.hpp>
#include <quelt/tls/root_store.hpp>

#include <quelt/testing/thread_scheduler.hpp>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <optional>

namespace quelt::core {
namespace {

using namespace std::chrono_literals;

HttpClient make_client(HttpClientBuilder builder) { return *builder.build(); }
// A new builder on each call, so the limits one test sets do not reach another.
HttpClientBuilder plain_builder() { return HttpClientBuilder(*build_root_store({}, {})); }

testing::Reply ok(const testing::ReceivedRequest&) { return testing::http_reply(200, "OK", "hello"); }

// A reply that sends these bytes and then goes quiet with the connection open, so that only a
// limit, an abort or a drop on the client's side ends the transfer.
testing::Reply stalling(std::string bytes) {
  testing::Reply reply;
  reply.bytes = std::move(bytes);
  reply.stall = true;
  return reply;
}

// A status and body, or the error text.
struct Outcome {
  // Stays 0 when no response came at all. With a body error it holds the status that did arrive,
  // and body stays empty.
  int status = 0;
  std::string body;
  std::string error;
};

// Client and request are taken by value because a coroutine keeps its parameters in its frame:
// temporaries passed by a caller are gone by the time it resumes. The scheduler is only referred
// to and must outlive the task.
Task<Outcome> fetch(HttpClient client, HttpRequest request, testing::ThreadScheduler& scheduler) {
  auto response = co_await client.send(std::move(request), scheduler);
  if (!response) co_return Outcome{0, {}, response.error().text()};
  auto body = co_await response->bytes();
  // A body that breaks off is reported without the part that had arrived.
  if (!body) co_return Outcome{response->status(), {}, body.error().text()};
  co_return Outcome{response->status(), std::move(*body), {}};
}

class HttpClientTest : public ::testing::Test {
 protected:
  Outcome run(HttpRequest request) {
    return *testing::block_on(scheduler_, fetch(client_, std::move(request), scheduler_));
  }
  std::string host(const testing::LoopbackServer& server) { return "127.0.0.1:" + std::to_string(server.port()); }

  // Declared before the client, so it is still there while the client is destroyed.
  testing::ThreadScheduler scheduler_;
  HttpClient client_ = make_client(plain_builder());
};

TEST_F(HttpClientTest, SendsExactlyTheGivenRequest) {
  testing::LoopbackServer server(ok);
  struct Case {
    HttpRequest request;
    std::string head;  // after the Host line
    std::string body;
  };
  // Each head is compared whole, from the request line to the blank line, with H in place of the
  // server's address. Given header names go out in lower case, in the order they were added and
  // with repeats kept. The method's case and the double slash in a path are left alone. An empty
  // body still sends Content-Length: 0, while a request without a body sends no length.
  std::vector<Case> cases{
      {HttpRequest("GET", server.url("/p"))
           .query("after_seq", "-5")
           .query("q", "a b&c")
           .header("X-One", "1")
           .header("x-one", "2"),
       "GET /p?after_seq=-5&q=a+b%26c HTTP/1.1\r\nHost: H\r\nx-one: 1\r\nx-one: 2\r\n\r\n", ""},
      {HttpRequest("POST", server.url("/m")).bearer_auth("tok").json(R"({"a":1})"),
       "POST /m HTTP/1.1\r\nHost: H\r\nauthorization: Bearer tok\r\ncontent-type: application/json\r\n"
       "Content-Length: 7\r\n\r\n",
       R"({"a":1})"},
      {HttpRequest("POST", server.url("/e")).body(""), "POST /e HTTP/1.1\r\nHost: H\r\nContent-Length: 0\r\n\r\n", ""},
      {HttpRequest("get", server.url("/lower")).header("x-empty", "").bearer_auth(""),
       "get /lower HTTP/1.1\r\nHost: H\r\nx-empty:\r\nauthorization: Bearer \r\n\r\n", ""},
      {HttpRequest("PURGE", server.url("/x/y?z=1")).body("abc").header("Content-Type", "text/plain"),
       "PURGE /x/y?z=1 HTTP/1.1\r\nHost: H\r\ncontent-type: text/plain\r\nContent-Length: 3\r\n\r\n", "abc"},
      {HttpRequest("GET", server.url("/api//sync/heads")), "GET /api//sync/heads HTTP/1.1\r\nHost: H\r\n\r\n", ""},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    Outcome outcome = run(cases[i].request);
    EXPECT_EQ(outcome.status, 200) << outcome.error;
    // run waits for each reply, so the server's i-th request belongs to the i-th case.
    testing::ReceivedRequest received = server.requests().at(i);
    std::string expected = cases[i].head;
    // "Host: H" is 7 characters long. The real port is known only once the server runs, so it is
    // put in here.
    expected.replace(expected.find("Host: H"), 7, "Host: " + host(server));
    EXPECT_EQ(received.head, expected);
    EXPECT_EQ(received.body, cases[i].body);
  }
}

TEST_F(HttpClientTest, SendsALargeBodyWithoutExpect) {
  testing::LoopbackServer server(ok);
  // 3 MiB, large enough for libcurl to add "Expect: 100-continue" by default and hold the body
  // back for an answer.
  std::string big(3 << 20, 'x');
  EXPECT_EQ(run(HttpRequest("PUT", server.url("/big")).body(big)).status, 200);
  testing::ReceivedRequest received = server.requests().at(0);
  EXPECT_FALSE(received.header("expect"));
  EXPECT_EQ(received.body.size(), big.size());
}

TEST_F(HttpClientTest, RefusesRequestsItCannotMake) {
  struct Case {
    HttpRequest request;
    std::string text;
  };
  // Only the ftp URL appears in its error, because it parses and fails on its scheme alone; the
  // other errors are bare. The NUL case passes its length, 20 characters, the NUL and 2 more,
  // since a string made from the literal alone would end at the NUL.
  for (const Case& c : std::vector<Case>{
           {HttpRequest("GET", "not a url"), "builder error"},
           {HttpRequest("GET", "http://"), "builder error"},
           {HttpRequest("GET", "/relative/path"), "builder error"},
           {HttpRequest("GET", "ftp://127.0.0.1/x"), "builder error for url (ftp://127.0.0.1/x)"},
           {HttpRequest("GE T", "http://127.0.0.1/"), "builder error"},
           {HttpRequest("", "http://127.0.0.1/"), "builder error"},
           {HttpRequest("GET", "http://127.0.0.1/").header("bad name", "v"), "builder error"},
           {HttpRequest("GET", "http://127.0.0.1/").header("", "v"), "builder error"},
           {HttpRequest("GET", "http://127.0.0.1/").header("x", "a\nb"), "builder error"},
           {HttpRequest("GET", "http://127.0.0.1/").bearer_auth("a\x7f"), "builder error"},
           // libcurl would read the URL only up to the NUL: another path than the one asked for.
           {HttpRequest("GET", std::string("http://127.0.0.1/a/x\0/b", 23)), "builder error"},
       }) {
    // A request that got as far as connecting would fail with "error sending request", so these
    // texts also show that nothing was sent.
    EXPECT_EQ(run(c.request).error, c.text) << c.request.method() << " " << c.request.url();
  }
  // A tab and bytes from 0x80 up are valid in a value.
  testing::LoopbackServer server(ok);
  EXPECT_EQ(run(HttpRequest("GET", server.url("/")).header("x", "a\tb\xc3\xa9")).status, 200);
  // The bytes must arrive unchanged: no escaping of the tab and no re-encoding of the two bytes of
  // the UTF-8 letter.
  EXPECT_EQ(server.requests().at(0).header("x"), "a\tb\xc3\xa9");
}

TEST(HttpError, DescribesEachKindInOneLine) {
  const std::string url = "http://h/x";
  struct Case {
    HttpError error;
    std::string text;
  };
  // 400 to 499 read as client errors and 500 to 599 as server errors. A code without a known
  // phrase keeps its number and gets a placeholder. An error made without a URL leaves out the
  // "for url" part.
  for (const Case& c : std::vector<Case>{
           {HttpError(HttpError::Builder), "builder error"},
           {HttpError(HttpError::Request, url), "error sending request for url (http://h/x)"},
           {HttpError(HttpError::Redirect, url), "error following redirect for url (http://h/x)"},
           {HttpError(HttpError::Status, url, 404), "HTTP status client error (404 Not Found) for url (http://h/x)"},
           {HttpError(HttpError::Status, url, 400), "HTTP status client error (400 Bad Request) for url (http://h/x)"},
           {HttpError(HttpError::Status, url, 499),
            "HTTP status client error (499 <unknown status code>) for url (http://h/x)"},
           {HttpError(HttpError::Status, url, 500),
            "HTTP status server error (500 Internal Server Error) for url (http://h/x)"},
           {HttpError(HttpError::Status, url, 599),
            "HTTP status server error (599 <unknown status code>) for url (http://h/x)"},
           {HttpError(HttpError::Body), "request or response body error"},
           {HttpError(HttpError::Decode), "error decoding response body"},
       }) {
    EXPECT_EQ(c.error.text(), c.text);
  }
}

TEST_F(HttpClientTest, TestsTheStatusOnlyWhenAsked) {
  testing::LoopbackServer server([](const testing::ReceivedRequest& request) {
    // The path is the status to answer with: in "GET /404 HTTP/1.1" the three characters from
    // offset 5 are "404".
    int status = std::stoi(request.request_line().substr(5, 3));
    return testing::http_reply(status, "Whatever", "body of " + std::to_string(status));
  });
  for (int status : {200, 204, 304, 404, 500}) {
    HttpRequest request("GET", server.url("/" + std::to_string(status)));
    // Passed as a copy, because the request's URL is needed again for the expected error below.
    auto response = *testing::block_on(scheduler_, client_.send(request, scheduler_));
    ASSERT_TRUE(response) << response.error().text();
    EXPECT_EQ(response->status(), status);
    // A 404 or 500 is a successful send. It becomes an error only through this call, and only from
    // 400 up, so 304 passes.
    auto checked = response->error_for_status();
    if (status < 400) {
      EXPECT_TRUE(checked);
    } else {
      ASSERT_FALSE(checked);
      EXPECT_EQ(checked.error(), HttpError(HttpError::Status, request.url(), static_cast<std::uint16_t>(status)));
    }
  }
}

TEST_F(HttpClientTest, KeepsReplyHeadersInArrivalOrderWithLowerCaseNames) {
  testing::LoopbackServer server([](const testing::ReceivedRequest&) {
    // Two cookies under differently cased names must stay two entries, not be merged or sorted.
    // The space after "a\tb" is trimmed as padding, but the tab inside the value stays.
    return testing::http_reply(200, "OK", "",
                               {{"Set-Cookie", "a=1"}, {"X-Tab", "a\tb "}, {"set-cookie", "b=2"}, {"X-Empty", ""}});
  });
  auto response = *testing::block_on(scheduler_, client_.send(HttpRequest("GET", server.url("/")), scheduler_));
  ASSERT_TRUE(response);
  EXPECT_EQ(
      response->headers(),
      (std::vector<HttpHeader>{
          {"set-cookie", "a=1"}, {"x-tab", "a\tb"}, {"set-cookie", "b=2"}, {"x-empty", ""}, {"content-length", "0"}}));
}

TEST_F(HttpClientTest, ReusesOneConnectionForSuccessiveRequests) {
  testing::LoopbackServer server(ok);
  // run reads each body to its end, which is what lets libcurl keep the connection for the next
  // request. A body left unread would cost a new one.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(run(HttpRequest("GET", server.url("/"))).body, "hello");
  EXPECT_EQ(server.connections(), 1u);
}

TEST_F(HttpClientTest, ReportsAConnectionThatIsRefused) {
  // Finds a port without a listener: binding with port 0 lets the kernel choose a free one,
  // getsockname tells which, and closing the socket gives it up again.
  int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(probe, reinterpret_cast<sockaddr*>(&address), length);
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(probe);  // nobody listens on that port now
  std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/sync/heads";
  EXPECT_EQ(run(HttpRequest("GET", url)).error, "error sending request for url (" + url + ")");
}

TEST_F(HttpClientTest, ReadsALargeBodyPieceByPiece) {
  const std::string big(5 << 20, 'z');
  testing::LoopbackServer server([&](const testing::ReceivedRequest&) { return testing::http_reply(200, "OK", big); });
  // The lambda captures nothing and takes all it needs as parameters. Captures live in the lambda
  // object and not in the coroutine's frame, so they could be gone when the coroutine resumes.
  auto task = [](HttpClient client, std::string url,
                 testing::ThreadScheduler& scheduler) -> Task<std::pair<std::size_t, int>> {
    auto response = co_await client.send(HttpRequest("GET", url), scheduler);
    std::size_t total = 0;
    int pieces = 0;
    for (;;) {
      auto piece = co_await response->chunk();
      // Two layers: a failed outer result is an error, an empty inner one the end of the body. The
      // loop stops on both, and the total checked below tells a full read from a broken one.
      if (!piece || !*piece) break;
      total += (*piece)->size();
      ++pieces;
    }
    co_return std::pair{total, pieces};
  };
  auto [total, pieces] = *testing::block_on(scheduler_, task(client_, server.url("/big"), scheduler_));
  EXPECT_EQ(total, big.size());
  // More than one piece for 5 MiB shows that the body is handed over as it arrives and not
  // collected first.
  EXPECT_GT(pieces, 1);
}

TEST_F(HttpClientTest, ReportsABodyCutShort) {
  testing::LoopbackServer server([](const testing::ReceivedRequest&) {
    testing::Reply reply;
    // Declares 100 bytes, sends 10 and closes. The head was whole, so the status stands and only
    // the body fails.
    reply.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly ten..";
    reply.close = true;
    return reply;
  });
  Outcome outcome = run(HttpRequest("GET", server.url("/cut")));
  EXPECT_EQ(outcome.status, 200);
  EXPECT_EQ(outcome.error, "request or response body error");
}

TEST_F(HttpClientTest, EndsABodyPastTheRequestsLimitAsABodyError) {
  // Sends the bytes as they are and closes, for framings that http_reply does not produce: chunked
  // bodies and bodies that run until the close.
  auto raw = [](std::string bytes) {
    testing::Reply reply;
    reply.bytes = std::move(bytes);
    reply.close = true;
    return reply;
  };
  testing::Reply endless;
  endless.bytes = "HTTP/1.1 200 OK\r\n\r\n";
  endless.trickle = "z";
  endless.endless = true;
  struct Case {
    std::string name;
    std::string method;
    testing::Reply reply;
    std::string body;  // none: a body error
  };
  // The limit is 10 bytes, and exactly 10 still pass: "0123456789" is read, and the same with an
  // "a" added is refused. Chunks count by their sum, so 5 + 5 passes and 5 + 6 does not. A
  // declared length can be refused before any body byte comes, even one too large for 64 bits.
  // HEAD is exempt, as its Content-Length announces nothing that will be sent.
  const std::vector<Case> cases{
      {"declared at the limit", "GET", testing::http_reply(200, "OK", "0123456789"), "0123456789"},
      {"declared past it", "GET", testing::http_reply(200, "OK", "0123456789a"), ""},
      {"declared far past it, never sent", "GET", stalling("HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n"),
       ""},
      {"declared past any number", "GET",
       stalling("HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n"), ""},
      {"chunked to the limit", "GET",
       raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n01234\r\n5\r\n56789\r\n0\r\n\r\n"),
       "0123456789"},
      {"chunked past it", "GET",
       raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n01234\r\n6\r\n56789a\r\n0\r\n\r\n"), ""},
      {"until the close, past it", "GET", raw("HTTP/1.1 200 OK\r\n\r\n0123456789a"), ""},
      {"endless", "GET", endless, ""},
      {"a HEAD reply declares what it does not send", "HEAD", stalling("HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n"),
       "-"},
  };
  for (const Case& c : cases) {
    testing::LoopbackServer server([&](const testing::ReceivedRequest&) { return c.reply; });
    Outcome outcome = run(HttpRequest(c.method, server.url("/")).body_limit(10));
    // The limit concerns the body alone, so the status is there even when the body is refused.
    EXPECT_EQ(outcome.status, 200) << c.name;
    // "-" stands for an empty body without error, since an empty string in the table already means
    // a body error.
    if (c.body == "-") {
      EXPECT_EQ(outcome.error, "") << c.name;
    } else if (c.body.empty()) {
      EXPECT_EQ(outcome.error, "request or response body error") << c.name;
    } else {
      EXPECT_EQ(outcome.body, c.body) << c.name << ": " << outcome.error;
    }
  }
}

TEST(HttpClientTimeouts, EndRequestsThatStall) {
  testing::ThreadScheduler scheduler;
  // The connect limit is what the handshake case at the end needs; the other two have connected
  // and run into the stall limit.
  HttpClient client = make_client(plain_builder().stall_timeout(300ms).connect_timeout(300ms));
  testing::LoopbackServer silent([](const testing::ReceivedRequest&) { return stalling(""); });
  testing::LoopbackServer half(
      [](const testing::ReceivedRequest&) { return stalling("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc"); });

  std::string url = silent.url("/silent");
  // The same stall gives different errors by when it happens: before the head is complete the
  // request has failed and its URL is named, afterwards there is a response whose body fails.
  auto before_head = *testing::block_on(scheduler, fetch(client, HttpRequest("GET", url), scheduler));
  EXPECT_EQ(before_head.error, "error sending request for url (" + url + ")");

  auto after_head = *testing::block_on(scheduler, fetch(client, HttpRequest("GET", half.url("/half")), scheduler));
  EXPECT_EQ(after_head.status, 200);
  EXPECT_EQ(after_head.error, "request or response body error");

  // A TLS handshake that never gets an answer is a connect that does not finish.
  std::string tls_url = "https://127.0.0.1:" + std::to_string(silent.port()) + "/";
  auto handshake = *testing::block_on(scheduler, fetch(client, HttpRequest("GET", tls_url), scheduler));
  EXPECT_EQ(handshake.error, "error sending request for url (" + tls_url + ")");
}

// Sends bytes at once and then trickle slowly, a byte at each pace, over and over if endless. The
// tests below pick lengths and paces so that a whole line takes longer than the limit under test,
// or a whole head never comes.
testing::Reply trickling(std::string bytes, std::string trickle, std::chrono::milliseconds pace, bool endless) {
  testing::Reply reply;
  reply.bytes = std::move(bytes);
  reply.trickle = std::move(trickle);
  reply.pace = pace;
  reply.endless = endless;
  return reply;
}

TEST(HttpClientTimeouts, CountEveryByteOfAHeadAsMoving) {
  testing::ThreadScheduler scheduler;
  HttpClient client = make_client(plain_builder().stall_timeout(300ms));
  // No header line is whole within the stall limit, yet bytes keep coming.
  testing::LoopbackServer slow([](const testing::ReceivedRequest&) {
    // The X-Slow line is 20 bytes, so at 40 ms each it takes about 800 ms, well past the 300 ms
    // stall limit, though no single gap comes near it. The two body bytes it declares are not part
    // of the reply, so only the status is checked.
    return trickling("HTTP/1.1 200 OK\r\n", "X-Slow: abcdefghij\r\nContent-Length: 2\r\n\r\n", 40ms, false);
  });
  auto started = std::chrono::steady_clock::now();
  auto outcome = *testing::block_on(scheduler, fetch(client, HttpRequest("GET", slow.url("/")), scheduler));
  EXPECT_EQ(outcome.status, 200) << outcome.error;
  // The 41 trickled bytes take about 1.6 s. More than a second shows that the head really was slow
  // and outlasted the stall limit several times over.
  EXPECT_GT(std::chrono::steady_clock::now() - started, 1s);
}

TEST(HttpClientTimeouts, EndAHeadThatIsNotCompleteInTime) {
  testing::ThreadScheduler scheduler;
  // The stall and total limits lie far beyond anything a loaded machine explains, and so does the
  // bound below: within it, only the head's limit can end these replies.
  HttpClient client = make_client(plain_builder().stall_timeout(60s).head_timeout(1s).total_timeout(120s));
  struct Case {
    std::string name;
    testing::Reply reply;
  };
  // Each reply keeps bytes moving without completing a final head within the second. The first
  // repeats a header line, the second sends 100 Continue heads that are each complete but only
  // interim, and the third needs about 1.7 s for the 17 bytes of its status line.
  std::vector<Case> cases{
      {"a header line now and then", trickling("HTTP/1.1 200 OK\r\n", "X-Again: 1\r\n", 20ms, true)},
      {"interim heads without end", trickling("", "HTTP/1.1 100 Continue\r\n\r\n", 5ms, true)},
      {"a slow status line", trickling("", "HTTP/1.1 200 OK\r\n", 100ms, false)},
  };
  for (const Case& c : cases) {
    testing::LoopbackServer server([&](const testing::ReceivedRequest&) { return c.reply; });
    std::string url = server.url("/");
    auto started = std::chrono::steady_clock::now();
    // Waited for past the total limit: the bound below tells which limit ended the reply.
    std::optional<Outcome> outcome =
        testing::block_on(scheduler, fetch(client, HttpRequest("GET", url), scheduler), 150s);
    auto took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(outcome) << c.name << ": no limit ended it";
    // No final head arrived, so this counts as a failed send and not as a body error.
    EXPECT_EQ(outcome->error, "error sending request for url (" + url + ")") << c.name;
    // An end before the head limit would have another cause, such as a refused or broken
    // connection.
    EXPECT_GE(took, 1s) << c.name;
    EXPECT_LT(took, 30s) << c.name;  // long before the stall or total limit could end it
  }
}

TEST(HttpClientTimeouts, DoNotCountTheTimeAConsumerTakesToRead) {
  testing::ThreadScheduler scheduler;
  HttpClient client = make_client(plain_builder().stall_timeout(1s));
  // 5 MiB, so that one chunk leaves most of the body still to come when reading stops.
  const std::string big(5 << 20, 'y');
  testing::LoopbackServer server([&](const testing::ReceivedRequest&) { return testing::http_reply(200, "OK", big); });
  auto response = *testing::block_on(scheduler, client.send(HttpRequest("GET", server.url("/")), scheduler));
  ASSERT_TRUE(response);
  auto first = *testing::block_on(scheduler, response->chunk());
  ASSERT_TRUE(first && *first);
  // The transfer pauses while nobody reads; that is no stall.
  std::this_thread::sleep_for(2500ms);
  // The pause was two and a half times the stall limit. Had it been counted, this read would fail.
  auto rest = *testing::block_on(scheduler, response->bytes());
  ASSERT_TRUE(rest) << rest.error().text();
  // bytes gives what the earlier chunk did not, so together they must make the whole body, with
  // nothing lost or repeated across the pause.
  EXPECT_EQ((*first)->size() + rest->size(), big.size());
}

TEST(HttpClientTimeouts, EndsARequestPastItsTotalLimit) {
  testing::ThreadScheduler scheduler;
  HttpClient client = make_client(plain_builder().total_timeout(400ms));
  // The stall limit is a minute: only the total limit ends this one.
  testing::LoopbackServer trickle(
      [](const testing::ReceivedRequest&) { return stalling("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\na"); });
  auto started = std::chrono::steady_clock::now();
  auto outcome = *testing::block_on(scheduler, fetch(client, HttpRequest("GET", trickle.url("/")), scheduler));
  // The head and one of 100 body bytes arrive before the limit, so it shows as a body error and
  // not as a failed send.
  EXPECT_EQ(outcome.error, "request or response body error");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

TEST_F(HttpClientTest, StopsTheTransferOfAnAbortedRequest) {
  testing::LoopbackServer server([](const testing::ReceivedRequest&) { return stalling(""); });
  {
    LocalTaskSet set(scheduler_);
    auto task = set.spawn(fetch(client_, HttpRequest("GET", server.url("/")), scheduler_));
    // Waits until the server has the request, so that the abort meets a transfer under way.
    // Aborted any earlier, there might be no connection to close.
    ASSERT_TRUE(scheduler_.run_until([&] { return !server.requests().empty(); }));
    task.abort();
  }
  // The client hangs up instead of waiting on.
  auto deadline = std::chrono::steady_clock::now() + 5s;
  // The hang-up reaches the server a little later and from another thread, so it is polled for.
  // The loop ends at the deadline too, and the check after it decides.
  while (server.closed_connections() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(server.closed_connections(), 1u);
  // Nothing of the aborted request reaches the scheduler afterwards, and the client goes on.
  testing::LoopbackServer other(ok);
  // The same client and scheduler are used again: a late wake-up for the aborted task, or a
  // transfer thread that had stopped with it, would show here.
  EXPECT_EQ(run(HttpRequest("GET", other.url("/"))).body, "hello");
}

TEST_F(HttpClientTest, StopsTheTransferWhenTheResponseIsDropped) {
  testing::LoopbackServer server(
      [](const testing::ReceivedRequest&) { return stalling("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nab"); });
  {
    // The head is complete and 2 of 100 body bytes are sent. Leaving the block destroys the
    // response unread, and that alone has to end the transfer.
    auto response = *testing::block_on(scheduler_, client_.send(HttpRequest("GET", server.url("/")), scheduler_));
    ASSERT_TRUE(response);
  }
  auto deadline = std::chrono::steady_clock::now() + 5s;
  while (server.closed_connections() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  // Nothing else closes the connection within those 5 s: the server only stalls, and the default
  // stall limit is a minute.
  EXPECT_EQ(server.closed_connections(), 1u);
}

}  // namespace
}  // namespace quelt::core
