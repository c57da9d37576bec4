/*
 * Drives HttpTransport over loopback connections and compares both sides: the request the server
 * received, and the result or error text the operation gave. The fixture's server answers with
 * whatever reply_ holds when a request comes, so a test sets reply_, runs an operation to its end
 * with run(), and then looks at last(). Tests of limits, base URLs and unusual tokens build a
 * transport of their own. The token test spawns its first operation as a task instead, so that it
 * can act while the reply is pending.
 */
#include <quelt/rest/http_transport.hpp>
#include <quelt/testing/loopback_server.hpp>
#include <quelt/tls/root_store.hpp>

#include <quelt/testing/thread_scheduler.hpp>

#include <gtest/gtest.h>

#include <functional>

namespace quelt::core {
namespace {

constexpr std::string_view message_json =
    R"({"id":"m1","channel_id":"c1","author_id":"u1","client_msg_id":"k1","seq":7,"body":"hi",)"
    R"("created_at":"2024-01-01T00:00:00Z"})";

class HttpTransportTest : public ::testing::Test {
 protected:
  // The server answers every request with `reply_`.
  testing::LoopbackServer server_{[this](const testing::ReceivedRequest&) { return reply_; }};
  // Initialised after server_, whose handler captures the fixture and reads this member, so no
  // request may be sent until the fixture is complete.
  testing::Reply reply_ = testing::http_reply(200, "OK", "[]");
  testing::ThreadScheduler scheduler_;
  HttpClient client_ = *HttpClientBuilder(*build_root_store({}, {})).build();
  HttpTransport transport_{server_.url("/api"), client_, "tok", scheduler_};

  // Drives the scheduler until the task ends and hands out its result. The dereference needs
  // block_on() to have produced one.
  template <typename T>
  T run(Task<T> task) {
    return *testing::block_on(scheduler_, std::move(task));
  }
  // Needs at least one recorded request: back() has no meaning on an empty list.
  testing::ReceivedRequest last() const { return server_.requests().back(); }
  std::string host() const { return "Host: 127.0.0.1:" + std::to_string(server_.port()) + "\r\n"; }
};

// Compares each head byte for byte, so header order, letter case and the form of the query are all
// fixed here. bare leaves out every optional value and full sets each, which covers both the null
// and the string forms in the JSON.
TEST_F(HttpTransportTest, SendsTheFiveOperationsExactly) {
  NewMessageRequest bare{"cli:1", "hello \"you\"", std::nullopt, std::nullopt, {}, std::nullopt};
  // The values go in as id, text, reply target, forward target, attachments and sticker, while the
  // JSON orders its keys by name, so "f1" comes out before "r1".
  NewMessageRequest full{"cli:2", "x", "r1", "f1", {"a1", "a2"}, "s1"};
  struct Case {
    std::string name;
    std::function<bool(HttpTransport&, testing::ThreadScheduler&)> call;  // whether the operation succeeded
    std::string reply;
    std::string head;  // "|" stands for the Host line, "#" for the body's length
    std::string body;
  };
  auto ok = [](const auto& result) { return result.has_value(); };
  // The last header is left open: each POST case adds "#", which the loop replaces with the
  // length.
  const std::string json_headers = "authorization: Bearer tok\r\ncontent-type: application/json\r\nContent-Length: ";
  std::vector<Case> cases{
      {"sync_heads",
       [&](HttpTransport& t, testing::ThreadScheduler& s) { return ok(*testing::block_on(s, t.sync_heads())); }, "[]",
       "GET /api/sync/heads HTTP/1.1\r\n|authorization: Bearer tok\r\n\r\n", ""},
      {"fetch_after",
       [&](HttpTransport& t, testing::ThreadScheduler& s) {
         return ok(*testing::block_on(s, t.fetch_after("w1", "c1", 120, 500)));
       },
       "[]",
       "GET /api/workspaces/w1/channels/c1/messages?after_seq=120&limit=500 HTTP/1.1\r\n|authorization: Bearer "
       "tok\r\n\r\n",
       ""},
      {"fetch_after_dm",
       [&](HttpTransport& t, testing::ThreadScheduler& s) {
         return ok(*testing::block_on(s, t.fetch_after("", "c1", 0, 50)));
       },
       "[]", "GET /api/dms/c1/messages?after_seq=0&limit=50 HTTP/1.1\r\n|authorization: Bearer tok\r\n\r\n", ""},
      {"fetch_before",
       [&](HttpTransport& t, testing::ThreadScheduler& s) {
         // A negative position is passed on as it is, neither clamped nor refused.
         return ok(*testing::block_on(s, t.fetch_before("w1", "c1", -3, 50)));
       },
       "[]",
       "GET /api/workspaces/w1/channels/c1/messages?before_seq=-3&limit=50 HTTP/1.1\r\n|authorization: Bearer "
       "tok\r\n\r\n",
       ""},
      {"send_message_bare",
       [&](HttpTransport& t, testing::ThreadScheduler& s) {
         return ok(*testing::block_on(s, t.send_message("w1", "c1", bare)));
       },
       std::string(message_json),
       "POST /api/workspaces/w1/channels/c1/messages HTTP/1.1\r\n|" + json_headers + "#\r\n\r\n",
       R"({"attachment_ids":[],"body":"hello \"you\"","client_msg_id":"cli:1","forward_of_message_id":null,)"
       R"("reply_to_message_id":null,"sticker_id":null})"},
      {"send_message_full",
       [&](HttpTransport& t, testing::ThreadScheduler& s) {
         return ok(*testing::block_on(s, t.send_message("", "d1", full)));
       },
       std::string(message_json), "POST /api/dms/d1/messages HTTP/1.1\r\n|" + json_headers + "#\r\n\r\n",
       R"({"attachment_ids":["a1","a2"],"body":"x","client_msg_id":"cli:2","forward_of_message_id":"f1",)"
       R"("reply_to_message_id":"r1","sticker_id":"s1"})"},
      {"send_read_marker",
       [&](HttpTransport& t, testing::ThreadScheduler& s) {
         return ok(*testing::block_on(s, t.send_read_marker("w1", "c1", 42)));
       },
       "not json", "POST /api/workspaces/w1/channels/c1/read HTTP/1.1\r\n|" + json_headers + "#\r\n\r\n",
       R"({"last_read_seq":42})"},
  };
  for (const Case& c : cases) {
    reply_ = testing::http_reply(200, "OK", c.reply);
    EXPECT_TRUE(c.call(transport_, scheduler_)) << c.name;
    std::string expected = c.head;
    // The port is known only at run time, so the Host line is put in here. Each head needs its
    // "|": without one, find() would give npos and replace() would throw.
    expected.replace(expected.find('|'), 1, host());
    // The GET heads have no "#" and skip this step. For the body {"last_read_seq":42} the length
    // put in is 20.
    if (std::size_t length = expected.find('#'); length != std::string::npos) {
      expected.replace(length, 1, std::to_string(c.body.size()));
    }
    EXPECT_EQ(last().head, expected) << c.name;
    EXPECT_EQ(last().body, c.body) << c.name;
  }
}

TEST_F(HttpTransportTest, HandsOverWhatTheServerSent) {
  reply_ = testing::http_reply(
      200, "OK", R"([{"channel_id":"c2","seq":9},{"channel_id":"c1","seq":3,"last_read_seq":2,"mentions":1}])");
  auto heads = run(transport_.sync_heads());
  ASSERT_TRUE(heads) << heads.error().text();
  // The first entry came without last_read_seq and mentions, and both are 0 here. The order of the
  // server's list is kept.
  EXPECT_EQ(*heads, (std::vector<ChannelHead>{{"c2", 9, 0, 0}, {"c1", 3, 2, 1}}));

  reply_ = testing::http_reply(200, "OK", "[" + std::string(message_json) + "]  \n");
  auto page = run(transport_.fetch_before("w", "c1", 10, 1));
  ASSERT_TRUE(page);
  ASSERT_EQ(page->size(), 1u);
  EXPECT_EQ(page->front().seq, 7);

  reply_ = testing::http_reply(201, "Created", std::string(message_json));
  auto sent = run(transport_.send_message("w", "c1", NewMessageRequest{"k1", "hi", {}, {}, {}, {}}));
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->id, "m1");
}

// Checks the text, kind and refused() of each failure. The reason phrase in the text follows from
// the status code, not from the server's own words: a 404 sent as "Nope" still reads "Not Found".
TEST_F(HttpTransportTest, FailsWithTheClientsDescription) {
  const std::string heads_url = server_.url("/api/sync/heads");
  const std::string read_url = server_.url("/api/workspaces/w1/channels/c1/read");
  struct Case {
    testing::Reply reply;
    bool read_marker;
    std::string text;  // empty: success
    bool refused = false;  // for good: sending it again is refused again
  };
  // A 404 counts as refused for good, while 408, 429 and 503 do not. The 204 appears twice: it
  // fails sync_heads(), which needs JSON, and passes for the read marker, which does not read the
  // body.
  for (const Case& c : std::vector<Case>{
           {testing::http_reply(404, "Nope", "{}"), false,
            "transport error: HTTP status client error (404 Not Found) for url (" + heads_url + ")", true},
           {testing::http_reply(429, "Slow down"), false,
            "transport error: HTTP status client error (429 Too Many Requests) for url (" + heads_url + ")"},
           {testing::http_reply(408, "Late"), false,
            "transport error: HTTP status client error (408 Request Timeout) for url (" + heads_url + ")"},
           {testing::http_reply(503, "Busy"), false,
            "transport error: HTTP status server error (503 Service Unavailable) for url (" + heads_url + ")"},
           {testing::http_reply(404, "Nope"), true,
            "transport error: HTTP status client error (404 Not Found) for url (" + read_url + ")", true},
           {testing::http_reply(200, "OK", ""), false, "transport error: error decoding response body"},
           {testing::http_reply(200, "OK", "{}"), false, "transport error: error decoding response body"},
           {testing::http_reply(200, "OK", "[] x"), false, "transport error: error decoding response body"},
           {testing::http_reply(204, "No Content"), false, "transport error: error decoding response body"},
           {testing::http_reply(304, "Not Modified"), false, "transport error: error decoding response body"},
           {testing::http_reply(204, "No Content"), true, ""},
           {testing::http_reply(302, "Found", "[]", {{"Location", "ftp://elsewhere/"}}), false,
            "transport error: error following redirect for url (" + heads_url + ")"},
       }) {
    reply_ = c.reply;
    // The two operations have different result types, so each outcome is reduced to an optional
    // error.
    std::optional<CoreError> error;
    if (c.read_marker) {
      auto result = run(transport_.send_read_marker("w1", "c1", 1));
      if (!result) error = result.error();
    } else {
      auto result = run(transport_.sync_heads());
      if (!result) error = result.error();
    }
    if (c.text.empty()) {
      EXPECT_FALSE(error) << error->text();
    } else {
      ASSERT_TRUE(error) << c.text;
      EXPECT_EQ(error->kind(), CoreError::Transport);
      EXPECT_EQ(error->text(), c.text);
      EXPECT_EQ(error->refused(), c.refused) << c.text;
    }
  }
}

// A message is posted to the server alone: a redirect to another origin is not followed with
// it, and the send fails.
TEST_F(HttpTransportTest, ASendIsNotPostedToAnotherOriginARedirectNames) {
  testing::LoopbackServer elsewhere([](const testing::ReceivedRequest&) {
    return testing::http_reply(201, "Created", std::string(message_json));
  });
  // These two statuses tell a client to repeat the method and the body at the new location, so
  // following one would carry the message along.
  for (int status : {307, 308}) {
    SCOPED_TRACE(status);
    reply_ = testing::http_reply(status, "Moved", "", {{"Location", elsewhere.url("/api/messages")}});
    auto sent = run(transport_.send_message("w", "c1", NewMessageRequest{"k1", "secret text", {}, {}, {}, {}}));
    EXPECT_FALSE(sent);
    // The failed send alone would not prove the point: the message could have been posted and the
    // reply rejected afterwards.
    EXPECT_TRUE(elsewhere.requests().empty());
  }
}

TEST_F(HttpTransportTest, ReportsAServerThatCannotBeReached) {
  std::string url;
  {
    // The server ends with this block, which leaves a URL whose port no longer has this listener.
    testing::LoopbackServer gone([](const testing::ReceivedRequest&) { return testing::Reply{}; });
    url = gone.url("");
  }
  HttpTransport transport(url, client_, "tok", scheduler_);
  auto heads = run(transport.sync_heads());
  ASSERT_FALSE(heads);
  EXPECT_EQ(heads.error().text(), "transport error: error sending request for url (" + url + "/sync/heads)");
}

TEST_F(HttpTransportTest, KeepsTheBaseUrlAndEncodesIdsAsOneSegment) {
  // The trailing slash of the base and the leading one of the route both stay, hence
  // "/api//sync/heads". An empty token still gives a header, "Bearer " with nothing after it.
  HttpTransport slash(server_.url("/api/"), client_, "", scheduler_);
  ASSERT_TRUE(run(slash.sync_heads()));
  EXPECT_EQ(last().request_line(), "GET /api//sync/heads HTTP/1.1");
  EXPECT_EQ(last().header("authorization"), "Bearer ");

  // With its slashes encoded, "w/../x" is the single segment "w%2F..%2Fx", so the dots inside it
  // can stay. An id that is exactly "." or "..", as below, is encoded whole.
  ASSERT_TRUE(run(transport_.fetch_after("w/../x", "c 1?#%", 1, 2)));
  EXPECT_EQ(last().request_line(),
            "GET /api/workspaces/w%2F..%2Fx/channels/c%201%3F%23%25/messages?after_seq=1&limit=2 HTTP/1.1");
  ASSERT_TRUE(run(transport_.send_read_marker("", "..", 1)));
  EXPECT_EQ(last().request_line(), "POST /api/dms/%2E%2E/read HTTP/1.1");
  ASSERT_TRUE(run(transport_.fetch_after(".", "c", 1, 2)));
  EXPECT_EQ(last().request_line(), "GET /api/workspaces/%2E/channels/c/messages?after_seq=1&limit=2 HTTP/1.1");
}

// A header value cannot hold a line break, so the request fails while it is built and never
// reaches the server.
TEST_F(HttpTransportTest, RefusesATokenThatNoHeaderCanCarry) {
  HttpTransport transport(server_.url(""), client_, "bad\ntoken", scheduler_);
  auto heads = run(transport.sync_heads());
  ASSERT_FALSE(heads);
  EXPECT_EQ(heads.error().text(), "transport error: builder error");
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(HttpTransportTest, RefusesRepliesLargerThanTheLimit) {
  // The total limit only ends what would otherwise run on for good.
  HttpClient guarded = *HttpClientBuilder(*build_root_store({}, {})).total_timeout(std::chrono::seconds(8)).build();
  HttpTransport transport(server_.url("/api"), guarded, "tok", scheduler_, {.max_reply = 1024});
  // An empty JSON list padded with blanks to exactly size bytes; size must be at least 2, or the
  // subtraction wraps. list_of(1024) holds 1022 blanks.
  auto list_of = [](std::size_t size) { return "[" + std::string(size - 2, ' ') + "]"; };
  const std::string chunked_head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  auto reply = [](std::string bytes, std::string trickle = {}, bool stall = false) {
    testing::Reply made;
    made.bytes = std::move(bytes);
    made.trickle = std::move(trickle);
    made.endless = !made.trickle.empty();
    made.stall = stall;
    return made;
  };
  struct Case {
    std::string name;
    testing::Reply reply;
    bool fits;
  };
  // The limit can be passed in two ways: by Content-Length, where no body needs to arrive, and by
  // count, as chunked replies declare no total. "5dc" is 1500 in hex, the size of that reply's one
  // data chunk; "10" is 16, the number of blanks in each repeated chunk.
  std::vector<Case> cases{
      {"at the limit", testing::http_reply(200, "OK", list_of(1024)), true},
      {"declared one byte over", testing::http_reply(200, "OK", list_of(1025)), false},
      {"declared far over, then silent", reply("HTTP/1.1 200 OK\r\nContent-Length: 100000000000\r\n\r\n", {}, true),
       false},
      {"over as it arrives", reply(chunked_head + "5dc\r\n" + list_of(1500) + "\r\n0\r\n\r\n"), false},
      {"without end", reply(chunked_head + "1\r\n[\r\n", "10\r\n                \r\n"), false},
  };
  for (const Case& c : cases) {
    reply_ = c.reply;
    auto started = std::chrono::steady_clock::now();
    auto heads = run(transport.sync_heads());
    // Three seconds is well below the client's own limit of eight, so a pass shows that the size
    // check ended the transfer and not the timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3)) << c.name;
    if (c.fits) {
      EXPECT_TRUE(heads) << c.name << ": " << heads.error().text();
    } else {
      ASSERT_FALSE(heads) << c.name;
      EXPECT_EQ(heads.error().text(), "transport error: request or response body error") << c.name;
    }
  }
}

TEST_F(HttpTransportTest, EndsEveryOperationWhoseReplyTricklesPastTheTotalLimit) {
  using namespace std::chrono_literals;
  HttpTransport transport(server_.url("/api"), client_, "tok", scheduler_, {.total = 1500ms});
  // A head at once, then a byte of the body every 100 ms: the transfer never stalls. (The read
  // marker reads no body: its head ends it.)
  auto trickling = [](std::string body, bool endless) {
    testing::Reply made;
    // An endless body declares 1000000 bytes. That is below the default max_reply of 64 << 20, or
    // 67108864, so the size check stays out of it, and far more than can arrive in 1500 ms at this
    // pace.
    made.bytes = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(endless ? 1000000 : body.size()) + "\r\n\r\n";
    made.trickle = std::move(body);
    made.pace = 100ms;
    made.endless = endless;
    return made;
  };
  NewMessageRequest draft{"cli:1", "x", std::nullopt, std::nullopt, {}, std::nullopt};
  struct Case {
    std::string name;
    std::function<Result<void>()> call;
  };
  // Drops the value and keeps the error, so that operations with different result types fit one
  // Case.
  auto outcome = [](const auto& result) -> Result<void> {
    if (!result) return unexpected(result.error());
    return {};
  };
  std::vector<Case> cases{
      {"sync_heads", [&] { return outcome(run(transport.sync_heads())); }},
      {"fetch_after", [&] { return outcome(run(transport.fetch_after("w1", "c1", 0, 500))); }},
      {"fetch_before", [&] { return outcome(run(transport.fetch_before("w1", "c1", 9, 50))); }},
      {"send_message", [&] { return outcome(run(transport.send_message("w1", "c1", draft))); }},
  };
  for (const Case& c : cases) {
    reply_ = trickling(" ", true);
    auto started = std::chrono::steady_clock::now();
    auto result = c.call();
    auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().text(), "transport error: request or response body error") << c.name;
    // The lower bound rules out an early failure for another reason; it sits 100 ms under the
    // limit to leave some slack. The upper bound is loose, as it only has to show that the
    // transfer ends.
    EXPECT_GE(took, 1400ms) << c.name;
    EXPECT_LT(took, 6s) << c.name;
  }
  // A slow reply that ends within the limit is read whole.
  reply_ = trickling("[]", false);
  // Two bytes at 100 ms each take about 200 ms, well within the 1500 ms.
  auto heads = run(transport.sync_heads());
  EXPECT_TRUE(heads) << heads.error().text();
}

TEST_F(HttpTransportTest, NewTokensGoWithLaterRequests) {
  // The first request waits for its reply while the token changes.
  reply_ = testing::http_reply(200, "OK", "[]");
  // The delay keeps the first reply pending long enough for set_token() to run in between.
  reply_.delay = std::chrono::milliseconds(200);
  LocalTaskSet set(scheduler_);
  auto first = set.spawn(transport_.sync_heads());
  // Once the server has recorded the request, its token has been copied and sent, so the change
  // below comes too late for it.
  ASSERT_TRUE(scheduler_.run_until([&] { return !server_.requests().empty(); }));
  transport_.set_token("new");
  // The first task must be done before its result is read and before the next request is sent.
  ASSERT_TRUE(scheduler_.run_until([&] { return first.done(); }));
  EXPECT_TRUE(first.result());
  EXPECT_EQ(server_.requests().at(0).header("authorization"), "Bearer tok");

  ASSERT_TRUE(run(transport_.sync_heads()));
  EXPECT_EQ(last().header("authorization"), "Bearer new");
}

}  // namespace
}  // namespace quelt::core
