/*
 * Runs an HttpClient against TLS loopback servers and checks which server certificates it accepts.
 * The fixture makes a test root and a client that trusts it beside the built-in roots; its tests
 * start servers whose certificates are chosen to pass or to fail, and read the outcome through
 * fetch(). The last test takes its client from http_client() instead, with the extra root named by
 * an environment variable.
 */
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

namespace quelt::core {
namespace {

using namespace std::chrono_literals;

testing::Reply ok(const testing::ReceivedRequest&) { return testing::http_reply(200, "OK", "secure"); }

// The status, or the error text.
std::string fetch(testing::ThreadScheduler& scheduler, const HttpClient& client, const std::string& url) {
  auto response = *testing::block_on(scheduler, client.send(HttpRequest("GET", url), scheduler));
  return response ? std::to_string(response->status()) : response.error().text();
}

class HttpClientTlsTest : public ::testing::Test {
 protected:
  testing::ThreadScheduler scheduler_;
  testing::TestCertificate root_ = testing::make_test_root("Quelt Test Root");
  // Declared after root_, because members are initialised in order and the store needs
  // root_.pem().
  HttpClient client_ =
      *HttpClientBuilder(*build_root_store(builtin_public_roots(), std::vector<std::string>{root_.pem()})).build();
};

TEST_F(HttpClientTlsTest, TrustsAServerOfAnExtraRoot) {
  testing::LoopbackServer server(ok, testing::ServerTls(testing::make_localhost_certificate(root_)));
  EXPECT_EQ(fetch(scheduler_, client_, server.url("/", "localhost")), "200");
  EXPECT_EQ(fetch(scheduler_, client_, server.url("/", "127.0.0.1")), "200");
}

TEST_F(HttpClientTlsTest, RefusesServersItCannotVerify) {
  struct Case {
    std::string name;
    testing::ServerTls tls;
    std::string host;
  };
  // Each case departs from a good setup in one respect, so that the failure has one explanation:
  // the expired certificate comes from the trusted root but ended 24 hours ago, and the TLS 1.1
  // server holds a certificate that would otherwise pass.
  const std::vector<Case> cases{
      {"untrusted", testing::ServerTls(testing::make_localhost_certificate(testing::make_test_root("Stranger Root"))),
       "localhost"},
      {"expired",
       testing::ServerTls(root_.issue(testing::CertificateProfile("localhost").dns({"localhost"}).valid(-48h, -24h))),
       "localhost"},
      {"wrong_host", testing::ServerTls(root_.issue(testing::CertificateProfile("elsewhere").dns({"elsewhere.test"}))),
       "localhost"},
      {"self_signed",
       testing::ServerTls(
           testing::TestCertificate::self_signed(testing::CertificateProfile("localhost").dns({"localhost"}))),
       "localhost"},
      {"tls_1_1_only", testing::ServerTls(testing::make_localhost_certificate(root_), {}, TLS1_1_VERSION), "localhost"},
  };
  for (const Case& c : cases) {
    testing::LoopbackServer server(ok, c.tls);
    std::string url = server.url("/x", c.host);
    EXPECT_EQ(fetch(scheduler_, client_, url), "error sending request for url (" + url + ")") << c.name;
    // The handshake fails before the request is sent, so the server records none.
    EXPECT_TRUE(server.requests().empty()) << c.name;
  }
}

TEST(ClientBuilder, TrustsTheExtraFileOfTheEnvironment) {
  testing::TestCertificate root = testing::make_test_root("Extra File Root");
  std::filesystem::path file = std::filesystem::temp_directory_path() / "quelt-client-builder-extra.pem";
  // The temporary stream closes at the end of the statement, so the file is complete before
  // http_client() is called.
  std::ofstream(file) << root.pem();
  setenv("QUELT_EXTRA_CA_FILE", file.c_str(), 1);

  testing::ThreadScheduler scheduler;
  HttpClient client = http_client();
  testing::LoopbackServer server(ok, testing::ServerTls(testing::make_localhost_certificate(root)));
  EXPECT_EQ(fetch(scheduler, client, server.url("/", "localhost")), "200");
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace quelt::core
