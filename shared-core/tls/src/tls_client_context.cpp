#include <quelt/tls/tls_client_context.hpp>

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace quelt::core {
namespace {

constexpr const char* tls13_suites = "TLS_AES_256_GCM_SHA384:TLS_AES_128_GCM_SHA256:TLS_CHACHA20_POLY1305_SHA256";
constexpr const char* tls12_suites =
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-ECDSA-CHACHA20-POLY1305:"
    "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-RSA-CHACHA20-POLY1305";
constexpr const char* groups = "X25519:P-256:P-384";

}  // namespace

Result<TlsClientContext, std::string> make_tls_client_context(const RootStore& roots) {
  std::shared_ptr<SSL_CTX> context(SSL_CTX_new(TLS_client_method()), &SSL_CTX_free);
  if (!context) return unexpected(std::string("TLS client configuration: no TLS provider"));
  SSL_CTX* ctx = context.get();
  if (SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) != 1 ||
      SSL_CTX_set_max_proto_version(ctx, TLS1_3_VERSION) != 1 || SSL_CTX_set_ciphersuites(ctx, tls13_suites) != 1 ||
      SSL_CTX_set_cipher_list(ctx, tls12_suites) != 1 || SSL_CTX_set1_groups_list(ctx, groups) != 1) {
    return unexpected(std::string("TLS client configuration: protocol versions, suites or groups refused"));
  }
  SSL_CTX_set1_cert_store(ctx, roots.native());
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  return TlsClientContext(std::move(context), roots);
}

Result<void, std::string> TlsClientContext::prepare(SSL* ssl, std::string_view host) const {
  std::string name(host);
  if (name.size() > 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
  X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
  // An address literal is checked as an address and sent without SNI.
  if (X509_VERIFY_PARAM_set1_ip_asc(param, name.c_str()) == 1) return {};
  X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  if (SSL_set1_host(ssl, name.c_str()) != 1 ||
      SSL_ctrl(ssl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name, name.data()) != 1) {
    return unexpected("invalid server name: " + name);
  }
  return {};
}

}  // namespace quelt::core
