#pragma once

// The parsed trust anchors that the HTTP client and the WebSocket's TLS configuration share.

#include <quelt/base/result.hpp>

#include <openssl/types.h>

#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace quelt::core {

class RootStore {
 public:
  // The OpenSSL store, borrowed; it carries the name-constraint check of constrained anchors.
  X509_STORE* native() const noexcept { return store_.get(); }
  // Every certificate added, the built-in ones included.
  std::size_t anchor_count() const noexcept { return anchor_count_; }

 private:
  friend Result<RootStore, std::string> build_root_store(std::span<const std::string_view>,
                                                         std::span<const std::string>);
  RootStore(std::shared_ptr<X509_STORE> store, std::size_t anchor_count)
      : store_(std::move(store)), anchor_count_(anchor_count) {}

  std::shared_ptr<X509_STORE> store_;
  std::size_t anchor_count_;
};

// The built-in roots (one PEM certificate each), then every CERTIFICATE section of each bundle in
// order; other PEM sections are skipped. The error is the set-up failure text of the first
// malformed section, rejected certificate or bundle without a certificate.
Result<RootStore, std::string> build_root_store(std::span<const std::string_view> builtin,
                                                std::span<const std::string> bundles);

// The process-wide store over builtin_public_roots() and extra_root_pems(), built on first use;
// a failure ends the program (fatal_stop).
const RootStore& shared_root_store();

}  // namespace quelt::core
