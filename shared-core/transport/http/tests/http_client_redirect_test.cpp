#include <quelt/http/http_client.hpp>
#include <quelt/testing/loopback_server.hpp>
#include <quelt/tls/root_store.hpp>

#include <quelt/testing/thread_scheduler.hpp>

#include <gtest/gtest.h>

namespace {

using quelt::core::build_root_store;
using quelt::core::HttpClient;
using quelt::core::HttpClientBuilder;
using quelt::core::HttpRequest;
using quelt::core::testing::block_on;
using quelt::core::testing::http_reply;
using quelt::core::testing::LoopbackServer;
using quelt::core::testing::ReceivedRequest;
using quelt::core::testing::Reply;
using quelt::core::testing::ThreadScheduler;

class RedirectTest : public testing::Test {
 protected:
  // The final status and URL, or the error text.
  std::pair<int, std::string> run(HttpRequest request) {
    auto response = *block_on(scheduler_, client_.send(std::move(request), scheduler_));
    if (!response) return {0, response.error().text()};
    return {response->status(), response->url()};
  }

  ThreadScheduler scheduler_;
  HttpClient client_ = *HttpClientBuilder(*build_root_store({}, {})).build();
  LoopbackServer target_{[](const ReceivedRequest&) { return http_reply(200, "OK", "landed"); }};
};

Reply redirect(int status, const std::string& location) {
  return http_reply(status, "Redirect", "moved", {{"Location", location}});
}

HttpRequest with_credentials(std::string method, std::string url) {
  HttpRequest request(std::move(method), std::move(url));
  request.bearer_auth("secret").header("Cookie", "s=1").header("Proxy-Authorization", "Basic x").header("X-Keep", "1");
  return request;
}

TEST_F(RedirectTest, DropsCredentialsOnARedirectToAnotherPort) {
  std::string target = target_.url("/landing");
  LoopbackServer origin([&](const ReceivedRequest&) { return redirect(302, target); });
  EXPECT_EQ(run(with_credentials("GET", origin.url("/start"))), std::pair(200, target));
  ASSERT_EQ(origin.requests().at(0).header("authorization"), "Bearer secret");
  ReceivedRequest landed = target_.requests().at(0);
  EXPECT_EQ(landed.request_line(), "GET /landing HTTP/1.1");
  EXPECT_FALSE(landed.header("authorization"));
  EXPECT_FALSE(landed.header("cookie"));
  EXPECT_FALSE(landed.header("proxy-authorization"));
  EXPECT_EQ(landed.header("x-keep"), "1");
}

TEST_F(RedirectTest, KeepsCredentialsOnTheSameOrigin) {
  int hops = 0;
  LoopbackServer origin(
      [&](const ReceivedRequest&) { return ++hops == 1 ? redirect(301, "/next") : http_reply(200, "OK"); });
  EXPECT_EQ(run(with_credentials("GET", origin.url("/start"))), std::pair(200, origin.url("/next")));
  ReceivedRequest second = origin.requests().at(1);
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
  for (const Case& c : std::vector<Case>{{301, "POST", "GET /landing HTTP/1.1", ""},
                                         {302, "PUT", "GET /landing HTTP/1.1", ""},
                                         {303, "DELETE", "GET /landing HTTP/1.1", ""},
                                         {303, "HEAD", "HEAD /landing HTTP/1.1", ""},
                                         {307, "POST", "POST /landing HTTP/1.1", "payload"},
                                         {308, "PATCH", "PATCH /landing HTTP/1.1", "payload"}}) {
    LoopbackServer target([](const ReceivedRequest&) { return http_reply(200, "OK"); });
    std::string location = target.url("/landing");
    LoopbackServer origin([&](const ReceivedRequest&) { return redirect(c.status, location); });
    HttpRequest request(c.method, origin.url("/start"));
    if (c.method != "HEAD") request.body("payload").header("Content-Type", "text/plain");
    EXPECT_EQ(run(request).first, 200) << c.status << " " << c.method;
    ReceivedRequest landed = target.requests().at(0);
    EXPECT_EQ(landed.request_line(), c.expected_line);
    EXPECT_EQ(landed.body, c.expected_body);
    EXPECT_EQ(landed.header("content-type").has_value(), !c.expected_body.empty());
  }
}

TEST_F(RedirectTest, GivesUpAfterTenRedirects) {
  int hops = 0;
  LoopbackServer loop([&](const ReceivedRequest&) { return redirect(302, "/again" + std::to_string(++hops)); });
  EXPECT_EQ(run(HttpRequest("GET", loop.url("/start"))),
            std::pair(0, "error following redirect for url (" + loop.url("/again10") + ")"));
  EXPECT_EQ(loop.requests().size(), 11u);
}

TEST_F(RedirectTest, RefusesARedirectToAnotherScheme) {
  LoopbackServer origin([](const ReceivedRequest&) { return redirect(302, "ftp://127.0.0.1/file"); });
  EXPECT_EQ(run(HttpRequest("GET", origin.url("/start"))),
            std::pair(0, "error following redirect for url (" + origin.url("/start") + ")"));
}

TEST_F(RedirectTest, AnswersWithTheReplyWhenItIsNoRedirectToFollow) {
  struct Case {
    Reply reply;
    int status;
  };
  for (const Case& c : std::vector<Case>{{http_reply(302, "Found"), 302},          // no location
                                         {redirect(304, "/elsewhere"), 304},       // not a redirect
                                         {redirect(302, "http://[bad/"), 302}}) {  // a location that is no URL
    LoopbackServer origin([&](const ReceivedRequest&) { return c.reply; });
    EXPECT_EQ(run(HttpRequest("GET", origin.url("/start"))).first, c.status);
  }
}

}  // namespace
