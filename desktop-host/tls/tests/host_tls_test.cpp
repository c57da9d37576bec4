#include <quelt/host/shared_http_client.hpp>
#include <quelt/host/tls_client_config.hpp>
#include <quelt/testing/loopback_server.hpp>
#include <quelt/testing/test_certificates.hpp>
#include <quelt/testing/thread_scheduler.hpp>
#include <quelt/tls/builtin_roots.hpp>
#include <quelt/tls/extra_roots.hpp>
#include <quelt/tls/root_store.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

using quelt::core::testing::CertificateProfile;
using quelt::core::testing::LoopbackServer;
using quelt::core::testing::make_localhost_certificate;
using quelt::core::testing::make_test_root;
using quelt::core::testing::ReceivedRequest;
using quelt::core::testing::Reply;
using quelt::core::testing::ServerTls;
using quelt::core::testing::TestCertificate;
using quelt::host::tls_client_config;

// A file whose path depends only on `name`, so that a death test's child finds it too.
std::string write_file(const std::string& name, const std::string& contents) {
  std::filesystem::path path = std::filesystem::temp_directory_path() / ("quelt-host-tls-" + name);
  std::ofstream(path, std::ios::binary) << contents;
  return path.string();
}

bool handshake(const LoopbackServer& server, const char* host) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(server.port());
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  SSL* ssl = SSL_new(tls_client_config().native());
  ok = ok && tls_client_config().prepare(ssl, host).has_value();
  SSL_set_fd(ssl, fd);
  ok = ok && SSL_connect(ssl) == 1;
  SSL_free(ssl);
  ::close(fd);
  return ok;
}

Reply nothing(const ReceivedRequest&) { return {}; }

// One process: the configuration is built once, from the environment at its first use.
TEST(TlsClientConfig, TrustsEveryCertificateOfTheExtraFile) {
  TestCertificate first = make_test_root("First Extra Root");
  TestCertificate second = make_test_root("Second Extra Root");
  setenv("QUELT_EXTRA_CA_FILE", write_file("two-roots.pem", first.pem() + first.key_pem() + second.pem()).c_str(), 1);

  const quelt::core::TlsClientContext& config = tls_client_config();
  EXPECT_EQ(&config, &tls_client_config());
  std::size_t own = quelt::core::builtin_root_certificate().empty() ? 0 : 1;
  EXPECT_EQ(quelt::core::shared_root_store().anchor_count(), quelt::core::builtin_public_roots().size() + own + 2);

  LoopbackServer by_first(nothing, ServerTls(make_localhost_certificate(first)));
  LoopbackServer by_second(nothing, ServerTls(make_localhost_certificate(second)));
  LoopbackServer by_stranger(nothing, ServerTls(make_localhost_certificate(make_test_root("Stranger"))));
  LoopbackServer old(nothing, ServerTls(make_localhost_certificate(first), {}, TLS1_1_VERSION));
  EXPECT_TRUE(handshake(by_first, "localhost"));
  EXPECT_TRUE(handshake(by_second, "localhost"));
  EXPECT_FALSE(handshake(by_stranger, "localhost"));
  EXPECT_FALSE(handshake(old, "localhost"));
}

TEST(SharedHttpClient, IsOneClientThatTrustsTheExtraFile) {
  TestCertificate root = make_test_root("Shared Client Root");
  setenv("QUELT_EXTRA_CA_FILE", write_file("shared-client.pem", root.pem()).c_str(), 1);
  const quelt::core::HttpClient& client = quelt::host::shared_http_client();
  EXPECT_EQ(&client, &quelt::host::shared_http_client());

  LoopbackServer server([](const ReceivedRequest&) { return quelt::core::testing::http_reply(200, "OK"); },
                        ServerTls(make_localhost_certificate(root)));
  quelt::core::testing::ThreadScheduler scheduler;
  for (int i = 0; i < 2; ++i) {
    auto response = *quelt::core::testing::block_on(
        scheduler, client.send(quelt::core::HttpRequest("GET", server.url("/", "localhost")), scheduler));
    ASSERT_TRUE(response) << response.error().text();
    EXPECT_EQ(response->status(), 200);
  }
  EXPECT_EQ(server.connections(), 1u);
}

class StartupDeathTest : public testing::TestWithParam<std::pair<std::string, std::string>> {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Each bundle fault ends the program when the configuration is first built, with status 101.
TEST_P(StartupDeathTest, StopsTheProgram) {
  const auto& [contents, text] = GetParam();
  std::string path = write_file(std::to_string(std::hash<std::string>{}(contents)) + ".pem", contents);
  std::string expected = text;
  if (std::size_t at = expected.find("{path}"); at != std::string::npos) expected.replace(at, 6, path);
  EXPECT_EXIT(
      {
        setenv("QUELT_EXTRA_CA_FILE", path.c_str(), 1);
        tls_client_config();
      },
      testing::ExitedWithCode(101), testing::Eq(expected + "\n"));
}

const std::string key_only = make_test_root("Key").key_pem();

INSTANTIATE_TEST_SUITE_P(
    Bundles, StartupDeathTest,
    testing::Values(
        std::pair<std::string, std::string>{"no certificate here",
                                            "QUELT_EXTRA_CA_FILE: {path} holds no PEM certificate"},
        std::pair<std::string, std::string>{"-----BEGIN CERTIFICATE-----\nMII!!\n-----END CERTIFICATE-----\n",
                                            "extra CA: malformed PEM certificate"},
        std::pair<std::string, std::string>{"-----BEGIN CERTIFICATE-----\nMIIB\n",
                                            "extra CA: malformed PEM certificate"},
        std::pair<std::string, std::string>{"-----BEGIN CERTIFICATE-----\naGVsbG8=\n-----END CERTIFICATE-----\n",
                                            "extra CA: certificate rejected"},
        std::pair<std::string, std::string>{"-----BEGIN CERTIFICATE-----\n" + key_only.substr(key_only.find('\n') + 1),
                                            "extra CA: malformed PEM certificate"}));

TEST(StartupDeath, AnUnreadableFileStopsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("QUELT_EXTRA_CA_FILE", "/nonexistent/quelt/ca.pem", 1);
        tls_client_config();
      },
      testing::ExitedWithCode(101),
      testing::Eq(
          "QUELT_EXTRA_CA_FILE: cannot read /nonexistent/quelt/ca.pem: No such file or directory (os error 2)\n"));
}

}  // namespace
