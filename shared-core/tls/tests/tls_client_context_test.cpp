#include <quelt/testing/loopback_server.hpp>
#include <quelt/testing/test_certificates.hpp>
#include <quelt/tls/builtin_roots.hpp>
#include <quelt/tls/root_store.hpp>
#include <quelt/tls/tls_client_context.hpp>

#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace quelt::core {
namespace {

using namespace std::chrono_literals;

struct Handshake {
  bool ok = false;
  long verify_result = X509_V_OK;
  std::string version;
};

// Connects to the server over TCP and runs the client handshake for `host`.
Handshake handshake(const TlsClientContext& context, const testing::LoopbackServer& server, const std::string& host) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(server.port());
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  SSL* ssl = SSL_new(context.native());
  EXPECT_TRUE(context.prepare(ssl, host));
  SSL_set_fd(ssl, fd);
  Handshake result;
  result.ok = SSL_connect(ssl) == 1;
  result.verify_result = SSL_get_verify_result(ssl);
  result.version = SSL_get_version(ssl);
  SSL_free(ssl);
  ::close(fd);
  return result;
}

testing::Reply nothing(const testing::ReceivedRequest&) { return {}; }

class TlsClientContextTest : public ::testing::Test {
 protected:
  testing::TestCertificate root_ = testing::make_test_root("Quelt Test Root");
  TlsClientContext context_ =
      *make_tls_client_context(*build_root_store(builtin_public_roots(), std::vector<std::string>{root_.pem()}));
};

TEST_F(TlsClientContextTest, TrustsAServerOfAnExtraRootByNameAndAddress) {
  testing::LoopbackServer server(nothing, testing::ServerTls(testing::make_localhost_certificate(root_)));
  Handshake by_name = handshake(context_, server, "localhost");
  EXPECT_TRUE(by_name.ok);
  EXPECT_EQ(by_name.version, "TLSv1.3");
  EXPECT_TRUE(handshake(context_, server, "127.0.0.1").ok);
}

TEST_F(TlsClientContextTest, TrustsAChainThroughAnIntermediate) {
  testing::TestCertificate intermediate = root_.issue(testing::CertificateProfile("Intermediate").as_authority());
  testing::LoopbackServer server(nothing,
                                 testing::ServerTls(testing::make_localhost_certificate(intermediate), {intermediate}));
  EXPECT_TRUE(handshake(context_, server, "localhost").ok);
}

TEST_F(TlsClientContextTest, RefusesServersItCannotVerify) {
  testing::TestCertificate stranger = testing::make_test_root("Stranger Root");
  struct Case {
    std::string name;
    testing::ServerTls tls;
    std::string host;
  };
  const std::vector<Case> cases{
      {"untrusted", testing::ServerTls(testing::make_localhost_certificate(stranger)), "localhost"},
      {"expired",
       testing::ServerTls(root_.issue(testing::CertificateProfile("localhost").dns({"localhost"}).valid(-48h, -24h))),
       "localhost"},
      {"wrong_host", testing::ServerTls(testing::make_localhost_certificate(root_)), "quelt.example"},
      {"self_signed",
       testing::ServerTls(
           testing::TestCertificate::self_signed(testing::CertificateProfile("localhost").dns({"localhost"}))),
       "localhost"},
      {"tls_1_1_only", testing::ServerTls(testing::make_localhost_certificate(root_), {}, TLS1_1_VERSION), "localhost"},
  };
  for (const Case& c : cases) {
    testing::LoopbackServer server(nothing, c.tls);
    EXPECT_FALSE(handshake(context_, server, c.host).ok) << c.name;
  }
}

TEST(TlsClientContext, HoldsTheTubitakRootToTurkishNames) {
  // A stand-in carrying the constrained root's name, compiled in as a built-in root.
  testing::TestCertificate tubitak = testing::make_test_root("TUBITAK Kamu SM SSL Kok Sertifikasi - Surum 1");
  std::string pem = tubitak.pem();
  std::vector<std::string_view> builtin{pem};
  auto context = make_tls_client_context(*build_root_store(builtin, {}));
  ASSERT_TRUE(context);

  testing::LoopbackServer turkish(
      nothing,
      testing::ServerTls(tubitak.issue(testing::CertificateProfile("quelt.tr").dns({"quelt.tr", "*.quelt.tr"}))));
  EXPECT_TRUE(handshake(*context, turkish, "quelt.tr").ok);

  testing::LoopbackServer elsewhere(
      nothing,
      testing::ServerTls(tubitak.issue(testing::CertificateProfile("quelt.tr").dns({"quelt.tr", "quelt.com"}))));
  Handshake refused = handshake(*context, elsewhere, "quelt.tr");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.verify_result, X509_V_ERR_PERMITTED_VIOLATION);

  testing::LoopbackServer by_common_name(nothing,
                                         testing::ServerTls(tubitak.issue(testing::CertificateProfile("quelt.com"))));
  EXPECT_FALSE(handshake(*context, by_common_name, "quelt.com").ok);

  // The same certificate given as an extra root carries no constraint.
  auto extra = make_tls_client_context(*build_root_store({}, std::vector<std::string>{pem}));
  EXPECT_TRUE(handshake(*extra, elsewhere, "quelt.com").ok);
}

TEST(TlsClientContext, OffersOnlyTheConfiguredSuitesAndVersions) {
  auto context = make_tls_client_context(*build_root_store({}, {}));
  ASSERT_TRUE(context);
  SSL* ssl = SSL_new(context->native());
  STACK_OF(SSL_CIPHER)* ciphers = SSL_get1_supported_ciphers(ssl);
  std::vector<std::string> names;
  for (int i = 0; i < sk_SSL_CIPHER_num(ciphers); ++i)
    names.emplace_back(SSL_CIPHER_standard_name(sk_SSL_CIPHER_value(ciphers, i)));
  sk_SSL_CIPHER_free(ciphers);
  SSL_free(ssl);
  EXPECT_EQ(names, (std::vector<std::string>{
                       "TLS_AES_256_GCM_SHA384", "TLS_AES_128_GCM_SHA256", "TLS_CHACHA20_POLY1305_SHA256",
                       "TLS_ECDHE_ECDSA_WITH_AES_256_GCM_SHA384", "TLS_ECDHE_ECDSA_WITH_AES_128_GCM_SHA256",
                       "TLS_ECDHE_ECDSA_WITH_CHACHA20_POLY1305_SHA256", "TLS_ECDHE_RSA_WITH_AES_256_GCM_SHA384",
                       "TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256", "TLS_ECDHE_RSA_WITH_CHACHA20_POLY1305_SHA256"}));
  EXPECT_EQ(SSL_CTX_get_min_proto_version(context->native()), TLS1_2_VERSION);
  EXPECT_EQ(SSL_CTX_get_max_proto_version(context->native()), TLS1_3_VERSION);
}

}  // namespace
}  // namespace quelt::core
