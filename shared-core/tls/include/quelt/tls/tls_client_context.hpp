#pragma once

// The TLS client configuration of the realtime WebSocket: TLS 1.3 and 1.2 only, a fixed list of
// AEAD suites and key-exchange groups, server certificates and names checked against a RootStore,
// no client certificate. The SSL_CTX can be wrapped by Boost.Asio's ssl::context.

#include <quelt/base/result.hpp>
#include <quelt/tls/root_store.hpp>

#include <openssl/types.h>

#include <memory>
#include <string>
#include <string_view>

namespace quelt::core {

class TlsClientContext {
 public:
  // Borrowed; take a reference (SSL_CTX_up_ref) to keep it beyond this object.
  SSL_CTX* native() const noexcept { return context_.get(); }

  // Prepares one connection to `host`: the name sent as SNI (DNS names only) and checked
  // against the server's certificate, or the IP address that the certificate must name.
  Result<void, std::string> prepare(SSL* ssl, std::string_view host) const;

 private:
  friend Result<TlsClientContext, std::string> make_tls_client_context(const RootStore&);
  TlsClientContext(std::shared_ptr<SSL_CTX> context, RootStore roots)
      : context_(std::move(context)), roots_(std::move(roots)) {}

  std::shared_ptr<SSL_CTX> context_;
  RootStore roots_;  // keeps the store alive for the context
};

// The error is a fixed text naming the step that the TLS library refused.
Result<TlsClientContext, std::string> make_tls_client_context(const RootStore& roots);

}  // namespace quelt::core
