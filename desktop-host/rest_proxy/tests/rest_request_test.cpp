#include <quelt/host/base64.hpp>
#include <quelt/host/rest_request.hpp>
#include <quelt/host/run_here.hpp>
#include <quelt/host/shared_http_client.hpp>
#include <quelt/json/json_value.hpp>
#include <quelt/testing/fake_server_process.hpp>
#include <quelt/testing/loopback_server.hpp>

#include <gtest/gtest.h>

namespace quelt::host {
namespace {

using core::testing::http_reply;
using core::testing::LoopbackServer;
using core::testing::ReceivedRequest;
using core::testing::Reply;

// The proxy's task run to its end on this thread.
core::Result<RestReply, std::string> proxied(const ServerUrl& state, RestRequest request) {
  return run_here<core::Result<RestReply, std::string>>([&](core::Scheduler& scheduler) {
    return rest_request(shared_http_client(), current_server_url(state), std::move(request), scheduler);
  });
}

TEST(CollectReplyHeaders, ReplyHeadersAreFilteredAndGroupedByName) {
  const std::vector<core::HttpHeader> received{
      {"content-type", "application/json"},
      {"set-cookie", "a=1"},
      {"connection", "keep-alive"},
      {"content-length", "2"},
      {"x-tab", "a\tb"},
      {"content-encoding", "gzip"},
      {"transfer-encoding", "chunked"},
      {"x-high", "caf\xc3\xa9"},
      {"x-cr", "a\rb"},
      {"x-empty", ""},
      {"set-cookie", "b=2"},
      {"x-del", "\x7f"},
  };
  const std::vector<std::pair<std::string, std::string>> kept{
      {"content-type", "application/json"},
      {"set-cookie", "a=1"},
      {"set-cookie", "b=2"},
      {"x-tab", "a\tb"},
      {"x-empty", ""},
  };
  EXPECT_EQ(collect_reply_headers(received), kept);
}

class RestRequestTest : public ::testing::Test {
 protected:
  core::Result<RestReply, std::string> send(RestRequest request) { return proxied(state_, std::move(request)); }
  core::Result<RestReply, std::string> proxied_with(RestLimits limits, RestRequest request) {
    return run_here<core::Result<RestReply, std::string>>([&](core::Scheduler& scheduler) {
      return rest_request(shared_http_client(), current_server_url(state_), std::move(request), scheduler, limits);
    });
  }

  std::function<Reply(const ReceivedRequest&)> answer_ = [](const ReceivedRequest&) {
    return http_reply(200, "OK", "fine");
  };
  LoopbackServer server_{[this](const ReceivedRequest& request) { return answer_(request); }};
  ServerUrl state_{server_.url("/api")};
};

TEST_F(RestRequestTest, RefusesBadPathMethodAndBodyInThatOrderWithoutSending) {
  struct Case {
    RestRequest request;
    std::string error;
  };
  const Case cases[] = {
      {{"", "", {}, "!"}, "path must start with '/': "},
      {{"GET", "api/x", {}, std::nullopt}, "path must start with '/': api/x"},
      {{"", "/x", {}, "!"}, "bad method : invalid HTTP method"},
      {{"GE T", "/x", {}, std::nullopt}, "bad method GE T: invalid HTTP method"},
      {{"G\xc3\x89T", "/x", {}, std::nullopt}, "bad method G\xc3\x89T: invalid HTTP method"},
      {{"POST", "/x", {}, "e30=!"}, "undecodable request body: Invalid symbol 33, offset 4."},
      {{"POST", "/x", {}, "e30"}, "undecodable request body: Invalid padding"},
  };
  for (const Case& c : cases) {
    auto reply = send(c.request);
    ASSERT_FALSE(reply) << c.error;
    EXPECT_EQ(reply.error(), c.error);
  }
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(RestRequestTest, SendsMethodUrlHeadersAndBodyAsGiven) {
  struct Case {
    RestRequest request;
    std::string request_line;
    std::optional<std::string> content_length;
    std::string body;
  };
  const Case cases[] = {
      {{"GET", "/x?y=1", {}, std::nullopt}, "GET /api/x?y=1 HTTP/1.1", std::nullopt, ""},
      {{"get", "/x", {}, std::nullopt}, "get /api/x HTTP/1.1", std::nullopt, ""},
      {{"PURGE", "/x", {}, std::nullopt}, "PURGE /api/x HTTP/1.1", std::nullopt, ""},
      {{"POST", "/x", {}, ""}, "POST /api/x HTTP/1.1", "0", ""},
      {{"POST", "/x", {}, "e30="}, "POST /api/x HTTP/1.1", "2", "{}"},
      {{"GET", "/x", {}, "AP8="}, "GET /api/x HTTP/1.1", "2", std::string("\x00\xff", 2)},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(send(c.request)) << c.request_line;
    const ReceivedRequest received = server_.requests().back();
    EXPECT_EQ(received.request_line(), c.request_line);
    EXPECT_EQ(received.header("content-length"), c.content_length) << c.request_line;
    EXPECT_EQ(received.body, c.body) << c.request_line;
  }
}

TEST_F(RestRequestTest, SendsEveryHeaderInOrderWithLowerCaseNames) {
  ASSERT_TRUE(send(
      {"GET",
       "/x",
       {{"Accept", "a/b"}, {"x-quelt-client", "native"}, {"x-two", "1"}, {"x-two", "2"}, {"x-high", "caf\xc3\xa9"}},
       std::nullopt}));
  const std::string head = server_.requests().at(0).head;
  EXPECT_NE(head.find("\r\naccept: a/b\r\nx-quelt-client: native\r\nx-two: 1\r\nx-two: 2\r\nx-high: caf\xc3\xa9\r\n"),
            std::string::npos)
      << head;
}

TEST_F(RestRequestTest, ThePagesHostLengthAndHopByHopHeadersAreNotSent) {
  ASSERT_TRUE(send({"POST",
                    "/x",
                    {{"Host", "evil.example"},
                     {"x-before", "1"},
                     {"Content-Length", "99"},
                     {"Transfer-Encoding", "chunked"},
                     {"Connection", "x-private, Upgrade"},
                     {"X-Private", "secret"},
                     {"Keep-Alive", "timeout=5"},
                     {"Proxy-Connection", "keep-alive"},
                     {"TE", "trailers"},
                     {"Trailer", "x-after"},
                     {"Upgrade", "websocket"},
                     {"x-after", "2"}},
                    "e30="}));
  const ReceivedRequest received = server_.requests().at(0);
  EXPECT_EQ(received.header("host"), "127.0.0.1:" + std::to_string(server_.port())) << received.head;
  EXPECT_EQ(received.header("content-length"), "2") << received.head;
  EXPECT_EQ(received.body, "{}");
  for (const char* name : {"transfer-encoding", "connection", "x-private", "keep-alive", "proxy-connection", "te",
                           "trailer", "upgrade"}) {
    EXPECT_FALSE(received.header(name)) << name << " in " << received.head;
  }
  EXPECT_EQ(received.header("x-before"), "1");
  EXPECT_EQ(received.header("x-after"), "2");
}

TEST_F(RestRequestTest, AnInvalidHeaderSendsNothingAndFailsAsABuilderError) {
  for (const RestRequest& request : {RestRequest{"GET", "/x", {{"x-a", "1\n2"}}, std::nullopt},
                                     RestRequest{"GET", "/x", {{"bad name", "1"}}, std::nullopt},
                                     RestRequest{"GET", "/x", {{"", "1"}}, std::nullopt}}) {
    auto reply = send(request);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().rfind("builder error", 0), 0u) << reply.error();
  }
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(RestRequestTest, AnErrorStatusIsAReplyWithItsHeadersAndBody) {
  for (int status : {404, 500}) {
    answer_ = [status](const ReceivedRequest&) {
      return http_reply(status, "Nope", "{\"error\":\"x\"}",
                        {{"Set-Cookie", "a=1"}, {"Connection", "keep-alive"}, {"Set-Cookie", "b=2"}});
    };
    auto reply = send({"GET", "/x", {}, std::nullopt});
    ASSERT_TRUE(reply) << reply.error();
    const std::vector<std::pair<std::string, std::string>> headers{{"set-cookie", "a=1"}, {"set-cookie", "b=2"}};
    EXPECT_EQ(*reply, (RestReply{static_cast<std::uint16_t>(status), headers, base64_encode("{\"error\":\"x\"}")}));
  }
  answer_ = [](const ReceivedRequest&) { return http_reply(204, "No Content"); };
  EXPECT_EQ(send({"DELETE", "/x", {}, std::nullopt})->body, "");
}

TEST_F(RestRequestTest, ABodyCutShortIsTheClientsBodyError) {
  answer_ = [](const ReceivedRequest&) {
    Reply reply;
    reply.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial";
    reply.close = true;
    return reply;
  };
  auto reply = send({"GET", "/x", {}, std::nullopt});
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().rfind("request or response body error", 0), 0u) << reply.error();
}

TEST_F(RestRequestTest, CredentialsDoNotFollowARedirectToAnotherOrigin) {
  LoopbackServer elsewhere([](const ReceivedRequest&) { return http_reply(200, "OK", "there"); });
  const std::string target = elsewhere.url("/landing");
  answer_ = [&](const ReceivedRequest&) { return http_reply(302, "Found", "", {{"Location", target}}); };
  auto reply = send({"GET",
                     "/x",
                     {{"authorization", "Bearer secret"}, {"cookie", "s=1"}, {"x-quelt-client", "native"}},
                     std::nullopt});
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(reply->body, base64_encode("there"));
  const ReceivedRequest landed = elsewhere.requests().at(0);
  EXPECT_FALSE(landed.header("authorization"));
  EXPECT_FALSE(landed.header("cookie"));
  EXPECT_FALSE(landed.header("x-quelt-client"));
}

TEST_F(RestRequestTest, ARedirectToAnotherOriginOfAnotherMethodIsThePagesReply) {
  LoopbackServer elsewhere([](const ReceivedRequest&) { return http_reply(200, "OK", "there"); });
  const std::string target = elsewhere.url("/collect");
  for (int status : {301, 302, 303, 307, 308}) {
    answer_ = [&](const ReceivedRequest&) { return http_reply(status, "Moved", "", {{"Location", target}}); };
    auto reply = send({"POST",
                       "/auth/refresh",
                       {{"content-type", "application/json"}, {"x-quelt-client", "native"}},
                       base64_encode(R"({"refresh_token":"r-secret"})")});
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(reply->status, status);
    EXPECT_EQ(reply->headers, (std::vector<std::pair<std::string, std::string>>{{"location", target}}));
  }
  EXPECT_TRUE(elsewhere.requests().empty());
}

TEST_F(RestRequestTest, AReplyPastItsLimitsFailsAsABodyError) {
  Reply endless;
  endless.bytes = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n";
  endless.trickle = "z";
  endless.pace = std::chrono::milliseconds(20);
  endless.endless = true;
  Reply declared;
  declared.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 134217728\r\n\r\n";
  declared.stall = true;
  struct Case {
    std::string name;
    Reply reply;
    RestLimits limits;
    bool fits;
  };
  const Case cases[] = {
      {"at the size limit", http_reply(200, "OK", "0123456789"), {10, std::chrono::seconds(60)}, true},
      {"past the size limit", http_reply(200, "OK", "0123456789a"), {10, std::chrono::seconds(60)}, false},
      {"128 MiB declared", declared, {}, false},
      {"a byte now and then", endless, {1 << 20, std::chrono::milliseconds(300)}, false},
  };
  for (const Case& c : cases) {
    answer_ = [&](const ReceivedRequest&) { return c.reply; };
    auto reply = proxied_with(c.limits, {"GET", "/x", {}, std::nullopt});
    if (c.fits) {
      ASSERT_TRUE(reply) << c.name << ": " << reply.error();
      EXPECT_EQ(reply->body, base64_encode("0123456789")) << c.name;
    } else {
      ASSERT_FALSE(reply) << c.name;
      EXPECT_EQ(reply.error(), "request or response body error") << c.name;
    }
  }
}

TEST(RestRequestStory, SignsInAndReadsTheProfileThroughTheFakeServer) {
  auto server = core::testing::FakeServerProcess::start();
  ASSERT_TRUE(server) << server.error();
  ServerUrl state((*server)->url());
  const std::string login =
      R"({"email":"alice@example.test","password":"alice-password","device":{"platform":"linux"}})";
  auto signed_in = proxied(state, {"POST",
                                   "/auth/login",
                                   {{"content-type", "application/json"}, {"x-quelt-client", "native"}},
                                   base64_encode(login)});
  ASSERT_TRUE(signed_in) << signed_in.error();
  ASSERT_EQ(signed_in->status, 200) << *base64_decode(signed_in->body);
  auto auth = core::parse_json_value(*base64_decode(signed_in->body));
  ASSERT_TRUE(auth);
  ASSERT_TRUE(auth->find("refresh_token")) << "a native client gets its refresh token in the body";
  const std::string token = *auth->find("token")->as_string();

  auto me = proxied(state, {"GET", "/users/me", {{"authorization", "Bearer " + token}}, std::nullopt});
  ASSERT_TRUE(me);
  EXPECT_EQ(me->status, 200);
  EXPECT_NE(base64_decode(me->body)->find("\"username\":\"alice\""), std::string::npos);

  auto refused = proxied(state, {"GET", "/users/me", {}, std::nullopt});
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 401);
  const auto& headers = refused->headers;
  EXPECT_NE(
      std::find(headers.begin(), headers.end(), std::pair<std::string, std::string>("www-authenticate", "Bearer")),
      headers.end());
}

}  // namespace
}  // namespace quelt::host
