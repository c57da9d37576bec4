#include "loopback_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <mutex>

#include "http_request.hpp"

namespace webview_shell {
namespace {

// Sends raw request bytes and reads the whole reply (the server closes the connection).
std::string exchange(std::uint16_t port, const std::string& request) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return "connect failed";
  }
  (void)::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string reply;
  char buffer[4096];
  for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, static_cast<std::size_t>(got));
  ::close(fd);
  return reply;
}

class LoopbackServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::map<std::string, LoopbackServer::Handler, std::less<>> schemes;
    schemes["media"] = [this](SchemeRequest request, SchemeResponder responder) {
      {
        std::lock_guard lock(mutex_);
        seen_.push_back(request);
      }
      SchemeResponse response{206, {{"access-control-allow-origin", "*"}, {"content-range", "bytes 0-3/10"},
                                    {"content-length", "999"}, {"content-type", "audio/wav"}}, "RIFF"};
      // Replies come later and from another thread.
      runtime_.spawn([responder = std::move(responder), response = std::move(response)]() mutable {
        responder.respond(std::move(response));
      });
    };
    auto server = LoopbackServer::start(std::move(schemes), runtime_);
    ASSERT_TRUE(server) << server.error();
    server_ = std::move(*server);
    base_ = server_->base_url("media");
    prefix_ = base_.substr(base_.find('/', 7));  // "/<secret>/media/"
    host_ = "127.0.0.1:" + std::to_string(server_->port());
  }

  std::string get(const std::string& target, const std::string& host, const std::string& method = "GET") {
    return exchange(server_->port(), method + " " + target + " HTTP/1.1\r\nHost: " + host +
                                         "\r\nRange: bytes=0-3\r\nUser-Agent: test\r\n\r\n");
  }

  std::vector<SchemeRequest> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

  TaskRuntime runtime_{4};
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
  EXPECT_NE(reply.find("Content-Length: 4\r\n"), std::string::npos);
  EXPECT_EQ(reply.find("999"), std::string::npos);
  EXPECT_EQ(reply.find("access-control-allow-origin"), std::string::npos);
  EXPECT_TRUE(reply.ends_with("\r\n\r\nRIFF"));

  auto requests = seen();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].uri, "media://localhost/abc%2Fdef?variant=thumb");
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].header("range"), "bytes=0-3");
}

TEST_F(LoopbackServerTest, HeadGetsNoBody) {
  auto reply = get(prefix_ + "abc", host_, "HEAD");
  EXPECT_TRUE(reply.starts_with("HTTP/1.1 206")) << reply;
  EXPECT_TRUE(reply.ends_with("\r\n\r\n"));
}

TEST_F(LoopbackServerTest, RefusesWithoutSecretHostOrScheme) {
  const std::string secret = prefix_.substr(1, prefix_.size() - 8);
  struct Case {
    std::string target;
    std::string host;
    std::string method;
    const char* status;
  };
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
  EXPECT_TRUE(exchange(server_->port(), "GET " + prefix_ + "abc HTTP/1.1\r\n\r\n").starts_with("HTTP/1.1 403"));
  EXPECT_TRUE(exchange(server_->port(), "garbage\r\n\r\n").starts_with("HTTP/1.1 400"));
  EXPECT_TRUE(seen().empty());
}

TEST(HttpRequestHead, Parsing) {
  auto head = parse_http_request_head("GET /a?b HTTP/1.1\r\nHost: 127.0.0.1:9\r\nRange:  bytes=1-2 \r\n\r\n");
  ASSERT_TRUE(head) << head.error();
  EXPECT_EQ(head->method, "GET");
  EXPECT_EQ(head->target, "/a?b");
  EXPECT_EQ(head->headers, (std::vector<Header>{{"Host", "127.0.0.1:9"}, {"Range", "bytes=1-2"}}));
  for (const char* bad : {"GET /a HTTP/1.1\r\n", "GET /a\r\n\r\n", "GET a HTTP/1.1\r\n\r\n", "GET /a HTTP/2\r\n\r\n",
                          "GET /a HTTP/1.1\r\nNo colon\r\n\r\n", "GET /a HTTP/1.1\r\nBad\x01: x\r\n\r\n",
                          "G(T /a HTTP/1.1\r\n\r\n"}) {
    EXPECT_FALSE(parse_http_request_head(bad)) << bad;
  }
}

}  // namespace
}  // namespace webview_shell
