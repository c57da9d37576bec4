/*
 * Builds X.509 certificates with fresh P-256 keys through OpenSSL. A certificate is either
 * self-signed or issued by an existing one, and both paths end in build, which fills in the
 * fields, adds the extensions and signs. A failed required step aborts the process, so callers get
 * no error to handle. A root has to exist before it can issue the localhost certificate.
 */
#include <quelt/testing/test_certificates.hpp>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <cstdlib>

namespace quelt::core::testing {
namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

// Takes ownership of bio. The text is copied out first because data points into the BIO's own
// buffer, which BIO_free releases.
std::string bio_text(BIO* bio) {
  char* data = nullptr;
  long length = BIO_get_mem_data(bio, &data);
  std::string text(data, static_cast<std::size_t>(length));
  BIO_free(bio);
  return text;
}

void add_extension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The key identifiers are worked out from the certificates in this context, so the subject's
  // public key must be set before the extensions are added.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  require(ext != nullptr && X509_add_ext(cert, ext, -1) == 1);
  // X509_add_ext stores a copy, so this one still has to be freed here.
  X509_EXTENSION_free(ext);
}

// A null issuer means self-signed: the subject name is also the issuer name, and the certificate's
// own key signs it.
std::shared_ptr<X509> build(const CertificateProfile& profile, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuer_key) {
  static std::atomic<long> serial{1};
  std::shared_ptr<X509> cert(X509_new(), &X509_free);
  X509* x = cert.get();
  // Versions are encoded from zero, so 2 means X.509 v3, the version that allows extensions.
  require(X509_set_version(x, 2) == 1);
  ASN1_INTEGER_set(X509_get_serialNumber(x), serial++);
  // Both times are offsets in seconds from now; a negative one lies in the past.
  X509_gmtime_adj(X509_getm_notBefore(x), static_cast<long>(profile.valid_from.count()));
  X509_gmtime_adj(X509_getm_notAfter(x), static_cast<long>(profile.valid_until.count()));
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(profile.common_name.c_str()), -1, -1, 0);
  require(X509_set_issuer_name(x, issuer != nullptr ? X509_get_subject_name(issuer) : name) == 1);
  require(X509_set_pubkey(x, key) == 1);
  X509* signer = issuer != nullptr ? issuer : x;
  add_extension(x, signer, NID_basic_constraints, profile.authority ? "critical,CA:TRUE" : "critical,CA:FALSE");
  add_extension(x, signer, NID_key_usage,
                profile.authority ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature");
  add_extension(x, signer, NID_subject_key_identifier, "hash");
  // This copies the issuer's subject key identifier, which the issuer has because build adds one
  // to each certificate.
  if (issuer != nullptr) add_extension(x, signer, NID_authority_key_identifier, "keyid:always");
  if (!profile.authority) add_extension(x, signer, NID_ext_key_usage, "serverAuth");
  std::string names;
  for (const std::string& dns : profile.dns_names) names += (names.empty() ? "DNS:" : ",DNS:") + dns;
  for (const std::string& ip : profile.ip_addresses) names += (names.empty() ? "IP:" : ",IP:") + ip;
  if (!names.empty()) add_extension(x, signer, NID_subject_alt_name, names);
  // The signature covers all the fields and extensions above, so signing comes last. X509_sign
  // returns the signature's length, hence the test for more than zero.
  require(X509_sign(x, issuer_key != nullptr ? issuer_key : key, EVP_sha256()) > 0);
  return cert;
}

std::shared_ptr<EVP_PKEY> new_key() {
  std::shared_ptr<EVP_PKEY> key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
  require(key != nullptr);
  return key;
}

}  // namespace

std::string TestCertificate::pem() const {
  BIO* bio = BIO_new(BIO_s_mem());
  require(PEM_write_bio_X509(bio, cert_.get()) == 1);
  return bio_text(bio);
}

std::string TestCertificate::key_pem() const {
  BIO* bio = BIO_new(BIO_s_mem());
  require(PEM_write_bio_PrivateKey(bio, key_.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1);
  return bio_text(bio);
}

TestCertificate TestCertificate::self_signed(const CertificateProfile& profile) {
  TestCertificate made;
  made.key_ = new_key();
  made.cert_ = build(profile, made.key_.get(), nullptr, nullptr);
  return made;
}

TestCertificate TestCertificate::issue(const CertificateProfile& profile) const {
  TestCertificate made;
  made.key_ = new_key();
  made.cert_ = build(profile, made.key_.get(), cert_.get(), key_.get());
  return made;
}

TestCertificate make_test_root(const std::string& common_name) {
  return TestCertificate::self_signed(CertificateProfile(common_name).as_authority());
}

TestCertificate make_localhost_certificate(const TestCertificate& root) {
  return root.issue(CertificateProfile("localhost").dns({"localhost"}).ip({"127.0.0.1"}));
}

}  // namespace quelt::core::testing
