#pragma once

// Certificates made at test time (P-256 keys, SHA-256 signatures).

#include <openssl/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace quelt::core::testing {

struct CertificateProfile {
  explicit CertificateProfile(std::string name) : common_name(std::move(name)) {}
  CertificateProfile& dns(std::vector<std::string> names) {
    dns_names = std::move(names);
    return *this;
  }
  CertificateProfile& ip(std::vector<std::string> addresses) {
    ip_addresses = std::move(addresses);
    return *this;
  }
  CertificateProfile& as_authority() {
    authority = true;
    return *this;
  }
  // Relative to now.
  CertificateProfile& valid(std::chrono::seconds from, std::chrono::seconds until) {
    valid_from = from;
    valid_until = until;
    return *this;
  }

  std::string common_name;
  std::vector<std::string> dns_names;
  std::vector<std::string> ip_addresses;
  bool authority = false;
  std::chrono::seconds valid_from = std::chrono::hours(-1);
  std::chrono::seconds valid_until = std::chrono::hours(24 * 30);
};

class TestCertificate {
 public:
  X509* cert() const { return cert_.get(); }
  EVP_PKEY* key() const { return key_.get(); }
  std::string pem() const;
  std::string key_pem() const;

  // A self-signed certificate (a root when profile.authority).
  static TestCertificate self_signed(const CertificateProfile& profile);
  // A certificate for `profile` signed by this one.
  TestCertificate issue(const CertificateProfile& profile) const;

 private:
  std::shared_ptr<X509> cert_;
  std::shared_ptr<EVP_PKEY> key_;
};

// A root certificate authority named `common_name`.
TestCertificate make_test_root(const std::string& common_name);

// A server certificate for "localhost" and 127.0.0.1 issued by `root`.
TestCertificate make_localhost_certificate(const TestCertificate& root);

}  // namespace quelt::core::testing
