/*
 * Exercises the process-wide TLS configuration and the shared HTTP client against loopback servers
 * whose certificates are made on the spot. The extra bundle reaches the code through
 * QUELT_EXTRA_CA_FILE, which has to be set before the first call that builds the configuration or
 * client, since both are then kept. Faulty bundles end the program, so those cases run as death
 * tests in a child process and compare its exit status and message.
 */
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

namespace quelt::host {
namespace {

// The core's test support, named as the core's own tests name it.
namespace testing = core::testing;

// A file whose path depends only on `name`, so that a death test's child finds it too.
std::string write_file(const std::string& name, const std::string& contents) {
  // The temporary stream is destroyed at the end of its statement, so the contents are flushed and
  // closed before the path is handed out.
  std::filesystem::path path = std::filesystem::temp_directory_path() / ("quelt-host-tls-" + name);
  std::ofstream(path, std::ios::binary) << contents;
  return path.string();
}

// True only when the TCP connection, the preparation for `host` and the TLS handshake all succeed;
// after a failure the remaining steps guarded by `ok` are skipped, but the cleanup still runs.
bool handshake(const testing::LoopbackServer& server, const char* host) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(server.port());
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  SSL* ssl = SSL_new(tls_client_config().native());
  ok = ok && tls_client_config().prepare(ssl, host).has_value();
  SSL_set_fd(ssl, fd);
  // SSL_connect gives 1 for a completed handshake; 0 and negative values are both failures, so a
  // plain truth test would accept an error of -1.
  ok = ok && SSL_connect(ssl) == 1;
  // SSL_set_fd attaches the socket without handing over its ownership, so freeing the SSL object
  // leaves the descriptor open and it needs its own close.
  SSL_free(ssl);
  ::close(fd);
  return ok;
}

// For servers that are used for handshakes alone, where no request is sent.
testing::Reply nothing(const testing::ReceivedRequest&) { return {}; }

// One process: the configuration is built once, from the environment at its first use.
TEST(TlsClientConfig, TrustsEveryCertificateOfTheExtraFile) {
  testing::TestCertificate first = testing::make_test_root("First Extra Root");
  testing::TestCertificate second = testing::make_test_root("Second Extra Root");
  // The private key between the two certificates checks that the reader passes over other PEM
  // blocks and still reaches the second certificate.
  setenv("QUELT_EXTRA_CA_FILE", write_file("two-roots.pem", first.pem() + first.key_pem() + second.pem()).c_str(), 1);

  const core::TlsClientContext& config = tls_client_config();
  EXPECT_EQ(&config, &tls_client_config());
  // The program's own root may be empty in a build. With 100 public roots and an own root the
  // store must hold 100 + 1 + 2 = 103 anchors, without it 102; the key in the bundle adds none.
  std::size_t own = core::builtin_root_certificate().empty() ? 0 : 1;
  EXPECT_EQ(core::shared_root_store().anchor_count(), core::builtin_public_roots().size() + own + 2);

  testing::LoopbackServer by_first(nothing, testing::ServerTls(testing::make_localhost_certificate(first)));
  testing::LoopbackServer by_second(nothing, testing::ServerTls(testing::make_localhost_certificate(second)));
  testing::LoopbackServer by_stranger(
      nothing, testing::ServerTls(testing::make_localhost_certificate(testing::make_test_root("Stranger"))));
  // Its certificate comes from the trusted first root, as that of `by_first` does, so a refusal
  // here is due to the TLS 1.1 setting and not to the issuer.
  testing::LoopbackServer old(nothing,
                              testing::ServerTls(testing::make_localhost_certificate(first), {}, TLS1_1_VERSION));
  EXPECT_TRUE(handshake(by_first, "localhost"));
  EXPECT_TRUE(handshake(by_second, "localhost"));
  EXPECT_FALSE(handshake(by_stranger, "localhost"));
  EXPECT_FALSE(handshake(old, "localhost"));
}

TEST(SharedHttpClient, IsOneClientThatTrustsTheExtraFile) {
  testing::TestCertificate root = testing::make_test_root("Shared Client Root");
  setenv("QUELT_EXTRA_CA_FILE", write_file("shared-client.pem", root.pem()).c_str(), 1);
  const core::HttpClient& client = shared_http_client();
  EXPECT_EQ(&client, &shared_http_client());

  testing::LoopbackServer server([](const testing::ReceivedRequest&) { return testing::http_reply(200, "OK"); },
                                 testing::ServerTls(testing::make_localhost_certificate(root)));
  testing::ThreadScheduler scheduler;
  // The requests run one after the other, so the second can take the connection the first left in
  // the pool; the single connection counted below proves that it did.
  for (int i = 0; i < 2; ++i) {
    auto response =
        *testing::block_on(scheduler, client.send(core::HttpRequest("GET", server.url("/", "localhost")), scheduler));
    // Fatal, unlike the EXPECT checks, because the next line dereferences the response.
    ASSERT_TRUE(response) << response.error().text();
    EXPECT_EQ(response->status(), 200);
  }
  EXPECT_EQ(server.connections(), 1u);
}

class StartupDeathTest : public ::testing::TestWithParam<std::pair<std::string, std::string>> {
 protected:
  // In the "threadsafe" style the child starts the test binary afresh and runs only this test, so
  // it finds no configuration already built by the parent.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Each bundle fault ends the program when the configuration is first built, with status 101.
TEST_P(StartupDeathTest, StopsTheProgram) {
  const auto& [contents, text] = GetParam();
  std::string path = write_file(std::to_string(std::hash<std::string>{}(contents)) + ".pem", contents);
  std::string expected = text;
  // Replaces the six characters of "{path}" with the real path; texts without the placeholder are
  // compared as they stand.
  if (std::size_t at = expected.find("{path}"); at != std::string::npos) expected.replace(at, 6, path);
  // Eq matches the child's whole error output, so one extra line printed before the stop would
  // fail the test.
  EXPECT_EXIT(
      {
        setenv("QUELT_EXTRA_CA_FILE", path.c_str(), 1);
        tls_client_config();
      },
      ::testing::ExitedWithCode(101), ::testing::Eq(expected + "\n"));
}

// The last bundle below swaps this key's first line for a certificate's BEGIN line, which leaves a
// block whose END label does not match.
const std::string key_only = testing::make_test_root("Key").key_pem();

// The cases are, in order: no PEM block, a body that is not Base64, a missing END line, a
// well-formed block whose content is no certificate, and mismatched labels.
INSTANTIATE_TEST_SUITE_P(
    Bundles, StartupDeathTest,
    ::testing::Values(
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

// The folder is missing too, so opening fails with ENOENT, which is error 2, before there is any
// PEM text to judge.
TEST(StartupDeath, AnUnreadableFileStopsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("QUELT_EXTRA_CA_FILE", "/nonexistent/quelt/ca.pem", 1);
        tls_client_config();
      },
      ::testing::ExitedWithCode(101),
      ::testing::Eq(
          "QUELT_EXTRA_CA_FILE: cannot read /nonexistent/quelt/ca.pem: No such file or directory (os error 2)\n"));
}

}  // namespace
}  // namespace quelt::host
