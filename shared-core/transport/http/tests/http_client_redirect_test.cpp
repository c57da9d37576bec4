/*
 * Checks how the client follows redirects, with real requests between loopback servers. An origin
 * server answers with a Location, and the test then looks at the final status and URL and at the
 * requests each server recorded. Servers listen on ports of their own, so a redirect from one to
 * another leaves the origin, while a path such as "/next" stays on it. The cases cover which
 * headers, method and body travel along, and when the client stops with an error or hands back the
 * redirect itself.
 */
#include <quelt/http/http_client.hpp>
#include <quelt/testing/loopback_server.hpp>
#include <quelt/tls/root_store.hpp>

#include <quelt/testing/thread_scheduler.hpp>

#include <gtest/gtest.h>

namespace quelt::core {
namespace {

using namespace std::chrono_literals;

class RedirectTest : public ::testing::Test {
 protected:
  // The final status and URL, or the error text.
  std::pair<int, std::string> run(HttpRequest request) {
    // block_on gives an optional that is empty when its wait runs out; the inner result is the
    // client's own. Status 0 marks an error, as no real reply has it.
    auto response = *testing::block_on(scheduler_, client_.send(std::move(request), scheduler_));
    if (!response) return {0, response.error().text()};
    return {response->status(), response->url()};
  }

  // Declared first and so destroyed last: the client and the server go before the scheduler that
  // runs their tasks.
  testing::ThreadScheduler scheduler_;
  HttpClient client_ = *HttpClientBuilder(*build_root_store({}, {})).build();
  testing::LoopbackServer target_{
      [](const testing::ReceivedRequest&) { return testing::http_reply(200, "OK", "landed"); }};
};

testing::Reply redirect(int status, const std::string& location) {
  return testing::http_reply(status, "Redirect", "moved", {{"Location", location}});
}

// Three headers that carry credentials and one, X-Keep, that does not, so a test can tell a
// selective drop from losing every header.
HttpRequest with_credentials(std::string method, std::string url) {
  HttpRequest request(std::move(method), std::move(url));
  request.bearer_auth("secret").header("Cookie", "s=1").header("Proxy-Authorization", "Basic x").header("X-Keep", "1");
  return request;
}

TEST_F(RedirectTest, DropsCredentialsOnARedirectToAnotherPort) {
  std::string target = target_.url("/landing");
  // The handler runs on each request and reads target by reference, so the string has to be
  // declared before the server.
  testing::LoopbackServer origin([&](const testing::ReceivedRequest&) { return redirect(302, target); });
  EXPECT_EQ(run(with_credentials("GET", origin.url("/start"))), std::pair(200, target));
  // The first server must have seen the credentials; otherwise their absence at the second would
  // prove nothing.
  ASSERT_EQ(origin.requests().at(0).header("authorization"), "Bearer secret");
  testing::ReceivedRequest landed = target_.requests().at(0);
  EXPECT_EQ(landed.request_line(), "GET /landing HTTP/1.1");
  EXPECT_FALSE(landed.header("authorization"));
  EXPECT_FALSE(landed.header("cookie"));
  EXPECT_FALSE(landed.header("proxy-authorization"));
  EXPECT_EQ(landed.header("x-keep"), "1");
}

TEST_F(RedirectTest, KeepsCredentialsOnTheSameOrigin) {
  int hops = 0;
  testing::LoopbackServer origin([&](const testing::ReceivedRequest&) {
    // The first request gets the redirect and the second the final reply. Without the counter the
    // server would redirect to /next until the client gave up.
    return ++hops == 1 ? redirect(301, "/next") : testing::http_reply(200, "OK");
  });
  EXPECT_EQ(run(with_credentials("GET", origin.url("/start"))), std::pair(200, origin.url("/next")));
  testing::ReceivedRequest second = origin.requests().at(1);
  EXPECT_EQ(second.request_line(), "GET /next HTTP/1.1");
  EXPECT_EQ(second.header("authorization"), "Bearer secret");
  EXPECT_EQ(second.header("cookie"), "s=1");
}

TEST_F(RedirectTest, ChangesOrKeepsTheMethodByStatus) {
  struct Case {
    int status;
    std::string method;
    std::string expected_line;
    std::string expected_body;
  };
  // 301, 302 and 303 turn the listed POST, PUT and DELETE into a GET without body, but HEAD stays
  // HEAD even on 303. 307 and 308 repeat the method and send the body again.
  for (const Case& c : std::vector<Case>{{301, "POST", "GET /landing HTTP/1.1", ""},
                                         {302, "PUT", "GET /landing HTTP/1.1", ""},
                                         {303, "DELETE", "GET /landing HTTP/1.1", ""},
                                         {303, "HEAD", "HEAD /landing HTTP/1.1", ""},
                                         {307, "POST", "POST /landing HTTP/1.1", "payload"},
                                         {308, "PATCH", "PATCH /landing HTTP/1.1", "payload"}}) {
    // New servers for each case, so that requests().at(0) is this case's request and not an
    // earlier one's.
    testing::LoopbackServer target([](const testing::ReceivedRequest&) { return testing::http_reply(200, "OK"); });
    std::string location = target.url("/landing");
    testing::LoopbackServer origin([&](const testing::ReceivedRequest&) { return redirect(c.status, location); });
    HttpRequest request(c.method, origin.url("/start"));
    if (c.method != "HEAD") request.body("payload").header("Content-Type", "text/plain");
    EXPECT_EQ(run(request).first, 200) << c.status << " " << c.method;
    testing::ReceivedRequest landed = target.requests().at(0);
    EXPECT_EQ(landed.request_line(), c.expected_line);
    EXPECT_EQ(landed.body, c.expected_body);
    // Content-Type describes the body, so it has to go when the body goes and stay when the body
    // is sent again.
    EXPECT_EQ(landed.header("content-type").has_value(), !c.expected_body.empty());
  }
}

TEST_F(RedirectTest, FollowsWithoutReadingTheRedirectsBody) {
  std::string target = target_.url("/landing");
  testing::LoopbackServer origin([&](const testing::ReceivedRequest&) {
    testing::Reply reply;
    // The declared length is a billion bytes, which at this pace would take days. A client that
    // read the body to its end before following would run into the total limit instead of reaching
    // the target.
    reply.bytes = "HTTP/1.1 302 Found\r\nLocation: " + target + "\r\nContent-Length: 1000000000\r\n\r\n";
    reply.trickle = "moved ";
    reply.pace = 5ms;
    reply.endless = true;
    return reply;
  });
  // The total limit only ends what would otherwise run on for good.
  client_ = *HttpClientBuilder(*build_root_store({}, {})).total_timeout(8s).build();
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(run(HttpRequest("GET", origin.url("/start"))), std::pair(200, target));
  // Well under the 8 s total limit, so a pass cannot come from that limit ending the first
  // transfer.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
}

TEST_F(RedirectTest, AnOriginBoundRequestLeavesItsOriginOnlyAsAGetOrHeadWithoutItsHeaders) {
  struct Case {
    int status;
    std::string method;
    bool followed;
  };
  // The method that was sent decides, not the one the redirect would lead to: a 303 would turn the
  // POST into a GET, and still it is not followed.
  for (const Case& c : std::vector<Case>{{302, "GET", true},
                                         {307, "HEAD", true},
                                         {307, "POST", false},
                                         {308, "PUT", false},
                                         {303, "POST", false},
                                         {301, "DELETE", false}}) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.method);
    testing::LoopbackServer target([](const testing::ReceivedRequest&) { return testing::http_reply(200, "OK"); });
    std::string location = target.url("/landing");
    testing::LoopbackServer origin([&](const testing::ReceivedRequest&) { return redirect(c.status, location); });
    HttpRequest request = with_credentials(c.method, origin.url("/start"));
    request.header("x-quelt-client", "native").origin_bound();
    // Set for GET and HEAD as well, so the followed cases also show that the body stays behind.
    request.body("refresh-token");
    if (!c.followed) {
      // A redirect that is not followed is no error: the caller gets the 3xx reply itself, under
      // the URL it asked for.
      EXPECT_EQ(run(request), std::pair(c.status, origin.url("/start")));
      EXPECT_TRUE(target.requests().empty());
      continue;
    }
    EXPECT_EQ(run(request), std::pair(200, location));
    const std::string head = target.requests().at(0).head;
    // The text from the first line break on is everything after the request line. Comparing it
    // whole means that any header beyond Host fails the test, including harmless ones such as
    // X-Keep, which an ordinary request would carry along.
    EXPECT_EQ(head.substr(head.find("\r\n")), "\r\nHost: 127.0.0.1:" + std::to_string(target.port()) + "\r\n\r\n");
    EXPECT_EQ(target.requests().at(0).body, "");
  }
}

TEST_F(RedirectTest, AnOriginBoundRequestKeepsItsHeadersAndBodyOnItsOrigin) {
  int hops = 0;
  testing::LoopbackServer origin([&](const testing::ReceivedRequest&) {
    // A 307 to a path keeps the origin, so even a POST is followed here, where the same status to
    // another port is not.
    return ++hops == 1 ? redirect(307, "/next") : testing::http_reply(200, "OK");
  });
  HttpRequest request = with_credentials("POST", origin.url("/start"));
  request.body("payload").origin_bound();
  EXPECT_EQ(run(request), std::pair(200, origin.url("/next")));
  testing::ReceivedRequest second = origin.requests().at(1);
  EXPECT_EQ(second.request_line(), "POST /next HTTP/1.1");
  EXPECT_EQ(second.header("authorization"), "Bearer secret");
  EXPECT_EQ(second.header("x-keep"), "1");
  EXPECT_EQ(second.body, "payload");
}

TEST_F(RedirectTest, GivesUpAfterTenRedirects) {
  int hops = 0;
  testing::LoopbackServer loop(
      [&](const testing::ReceivedRequest&) { return redirect(302, "/again" + std::to_string(++hops)); });
  // The start request is answered with /again1, and the tenth redirect leads to /again10. That
  // request is answered with a redirect too, which would be the eleventh, so the error names
  // /again10 as the last URL requested.
  EXPECT_EQ(run(HttpRequest("GET", loop.url("/start"))),
            std::pair(0, "error following redirect for url (" + loop.url("/again10") + ")"));
  // One start request and ten followed redirects.
  EXPECT_EQ(loop.requests().size(), 11u);
}

TEST_F(RedirectTest, RefusesARedirectToAnotherScheme) {
  // This location parses, but is neither http nor https. That is an error naming the URL that
  // redirected, unlike a location that does not parse, which leaves the reply as the answer.
  testing::LoopbackServer origin([](const testing::ReceivedRequest&) { return redirect(302, "ftp://127.0.0.1/file"); });
  EXPECT_EQ(run(HttpRequest("GET", origin.url("/start"))),
            std::pair(0, "error following redirect for url (" + origin.url("/start") + ")"));
}

TEST_F(RedirectTest, AnswersWithTheReplyWhenItIsNoRedirectToFollow) {
  struct Case {
    testing::Reply reply;
    int status;
  };
  for (const Case& c : std::vector<Case>{{testing::http_reply(302, "Found"), 302},  // no location
                                         {redirect(304, "/elsewhere"), 304},        // not a redirect
                                         {redirect(302, "http://[bad/"), 302}}) {   // a location that is no URL
    // The reply is captured by reference from the vector's element, which lives until the loop
    // ends and so outlasts this server.
    testing::LoopbackServer origin([&](const testing::ReceivedRequest&) { return c.reply; });
    EXPECT_EQ(run(HttpRequest("GET", origin.url("/start"))).first, c.status);
  }
}

}  // namespace
}  // namespace quelt::core
