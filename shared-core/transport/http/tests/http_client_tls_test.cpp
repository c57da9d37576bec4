#include <quelt/http/http_client.hpp>
#include <quelt/testing/loopback_server.hpp>
#include <quelt/testing/test_certificates.hpp>
#include <quelt/tls/builtin_roots.hpp>
#include <quelt/tls/root_store.hpp>

#include <quelt/testing/thread_scheduler.hpp>

#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

using quelt::core::build_root_store;
using quelt::core::builtin_public_roots;
using quelt::core::HttpClient;
using quelt::core::HttpClientBuilder;
using quelt::core::HttpRequest;
using quelt::core::testing::block_on;
using quelt::core::testing::CertificateProfile;
using quelt::core::testing::http_reply;
using quelt::core::testing::LoopbackServer;
using quelt::core::testing::make_localhost_certificate;
using quelt::core::testing::make_test_root;
using quelt::core::testing::ReceivedRequest;
using quelt::core::testing::Reply;
using quelt::core::testing::ServerTls;
using quelt::core::testing::TestCertificate;
using quelt::core::testing::ThreadScheduler;
using namespace std::chrono_literals;

Reply ok(const ReceivedRequest&) { return http_reply(200, "OK", "secure"); }

// The status, or the error text.
std::string fetch(ThreadScheduler& scheduler, const HttpClient& client, const std::string& url) {
  auto response = *block_on(scheduler, client.send(HttpRequest("GET", url), scheduler));
  return response ? std::to_string(response->status()) : response.error().text();
}

class HttpClientTlsTest : public testing::Test {
 protected:
  ThreadScheduler scheduler_;
  TestCertificate root_ = make_test_root("Quelt Test Root");
  HttpClient client_ =
      *HttpClientBuilder(*build_root_store(builtin_public_roots(), std::vector<std::string>{root_.pem()})).build();
};

TEST_F(HttpClientTlsTest, TrustsAServerOfAnExtraRoot) {
  LoopbackServer server(ok, ServerTls(make_localhost_certificate(root_)));
  EXPECT_EQ(fetch(scheduler_, client_, server.url("/", "localhost")), "200");
  EXPECT_EQ(fetch(scheduler_, client_, server.url("/", "127.0.0.1")), "200");
}

TEST_F(HttpClientTlsTest, RefusesServersItCannotVerify) {
  struct Case {
    std::string name;
    ServerTls tls;
    std::string host;
  };
  const std::vector<Case> cases{
      {"untrusted", ServerTls(make_localhost_certificate(make_test_root("Stranger Root"))), "localhost"},
      {"expired", ServerTls(root_.issue(CertificateProfile("localhost").dns({"localhost"}).valid(-48h, -24h))),
       "localhost"},
      {"wrong_host", ServerTls(root_.issue(CertificateProfile("elsewhere").dns({"elsewhere.test"}))), "localhost"},
      {"self_signed", ServerTls(TestCertificate::self_signed(CertificateProfile("localhost").dns({"localhost"}))),
       "localhost"},
      {"tls_1_1_only", ServerTls(make_localhost_certificate(root_), {}, TLS1_1_VERSION), "localhost"},
  };
  for (const Case& c : cases) {
    LoopbackServer server(ok, c.tls);
    std::string url = server.url("/x", c.host);
    EXPECT_EQ(fetch(scheduler_, client_, url), "error sending request for url (" + url + ")") << c.name;
    EXPECT_TRUE(server.requests().empty()) << c.name;
  }
}

TEST(ClientBuilder, TrustsTheExtraFileOfTheEnvironment) {
  TestCertificate root = make_test_root("Extra File Root");
  std::filesystem::path file = std::filesystem::temp_directory_path() / "quelt-client-builder-extra.pem";
  std::ofstream(file) << root.pem();
  setenv("QUELT_EXTRA_CA_FILE", file.c_str(), 1);

  ThreadScheduler scheduler;
  HttpClient client = quelt::core::http_client();
  LoopbackServer server(ok, ServerTls(make_localhost_certificate(root)));
  EXPECT_EQ(fetch(scheduler, client, server.url("/", "localhost")), "200");
  std::filesystem::remove(file);
}

}  // namespace
