#pragma once

// Name constraints that the root program puts on some anchors outside their certificates: the
// TUBITAK Kamu SM SSL root may only vouch for DNS names under ".tr". OpenSSL cannot take such a
// constraint on a trust anchor, so a verify callback on the store checks it.

#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

namespace quelt::core {

class ConstrainedAnchors {
 public:
  // Records `cert` when it is one of the constrained roots.
  void consider(X509* cert);
  // False when the path of `chain` ends at a constrained root and a certificate below it names
  // a DNS name outside the permitted domain.
  bool permits(STACK_OF(X509) * chain) const;

 private:
  struct Anchor {
    std::shared_ptr<X509> cert;
    std::string domain;  // e.g. "tr"
  };
  std::vector<Anchor> anchors_;
};

// Attaches an empty ConstrainedAnchors to `store` (owned by the store) and the callback that
// enforces it; returns it for filling.
ConstrainedAnchors* install_name_constraints(X509_STORE* store);

}  // namespace quelt::core
