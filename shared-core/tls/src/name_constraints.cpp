/*
 * Limits chosen root certificates to names under one domain during OpenSSL chain verification.
 * install_name_constraints attaches a ConstrainedAnchors object and a verify callback to a store;
 * consider records the certificates whose common name is in the table. At verification the
 * callback fetches that object from the store and asks permits whether the chain's names fit.
 */
#include "name_constraints.hpp"

#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <string_view>

#include <quelt/base/ascii.hpp>

namespace quelt::core {
namespace {

struct ConstrainedRoot {
  std::string_view common_name;
  std::string_view domain;
};
constexpr ConstrainedRoot constrained_roots[] = {{"TUBITAK Kamu SM SSL Kok Sertifikasi - Surum 1", "tr"}};

// Takes the first common name of the subject, or an empty string when there is none.
std::string common_name(X509* cert) {
  X509_NAME* subject = X509_get_subject_name(cert);
  int index = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
  if (index < 0) return {};
  ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index));
  return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(data)),
                     static_cast<std::size_t>(ASN1_STRING_length(data)));
}

// `name` is `domain` or lies under it ("x.tr" under "tr"), ignoring ASCII case.
bool within(std::string_view name, std::string_view domain) {
  // A fully qualified name may end in a dot; "x.tr." counts as "x.tr".
  if (name.ends_with('.')) name.remove_suffix(1);
  if (name.size() < domain.size()) return false;
  std::string_view tail = name.substr(name.size() - domain.size());
  for (std::size_t i = 0; i < domain.size(); ++i) {
    // Only the certificate's side is lowered, so table domains must be written in lower case.
    if (ascii_lower(tail[i]) != domain[i]) return false;
  }
  // A longer name needs a dot just before the tail: "x.tr" passes under "tr", "xtr" does not.
  return name.size() == domain.size() || name[name.size() - domain.size() - 1] == '.';
}

// Every DNS name of `cert` lies within `domain`. A server certificate without DNS names is
// matched by its common name, so that name is held to the domain too.
bool names_within(X509* cert, std::string_view domain, bool server) {
  // The decoded list belongs to this function and is freed below; the views into it last only for
  // one loop step.
  auto* names = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr));
  bool ok = true;
  bool any_dns = false;
  for (int i = 0; names != nullptr && ok && i < sk_GENERAL_NAME_num(names); ++i) {
    GENERAL_NAME* name = sk_GENERAL_NAME_value(names, i);
    if (name->type != GEN_DNS) continue;
    any_dns = true;
    std::string_view dns(reinterpret_cast<const char*>(ASN1_STRING_get0_data(name->d.dNSName)),
                         static_cast<std::size_t>(ASN1_STRING_length(name->d.dNSName)));
    ok = within(dns, domain);
  }
  GENERAL_NAMES_free(names);
  if (ok && server && !any_dns) {
    std::string name = common_name(cert);
    ok = name.empty() || within(name, domain);
  }
  return ok;
}

// The index is registered once per process. Its callback deletes the anchors when the store is
// freed, so the store owns them.
int store_index() {
  static const int index = X509_STORE_get_ex_new_index(
      0, nullptr, nullptr, nullptr,
      [](void*, void* data, CRYPTO_EX_DATA*, int, long, void*) { delete static_cast<ConstrainedAnchors*>(data); });
  return index;
}

int verify(int ok, X509_STORE_CTX* ctx) {
  // Earlier failures pass through unchanged. Depth 0 is the leaf, where the complete chain is
  // judged once instead of at each certificate.
  if (ok != 1 || X509_STORE_CTX_get_error_depth(ctx) != 0) return ok;
  const auto* anchors =
      static_cast<const ConstrainedAnchors*>(X509_STORE_get_ex_data(X509_STORE_CTX_get0_store(ctx), store_index()));
  if (anchors != nullptr && !anchors->permits(X509_STORE_CTX_get0_chain(ctx))) {
    X509_STORE_CTX_set_error(ctx, X509_V_ERR_PERMITTED_VIOLATION);
    return 0;
  }
  return ok;
}

}  // namespace

void ConstrainedAnchors::consider(X509* cert) {
  std::string name = common_name(cert);
  for (const ConstrainedRoot& root : constrained_roots) {
    if (name == root.common_name) {
      // The extra reference balances the X509_free in the shared_ptr; the caller keeps its own.
      X509_up_ref(cert);
      anchors_.push_back({std::shared_ptr<X509>(cert, &X509_free), std::string(root.domain)});
    }
  }
}

bool ConstrainedAnchors::permits(STACK_OF(X509) * chain) const {
  int length = chain == nullptr ? 0 : sk_X509_num(chain);
  // With fewer than two certificates there is nothing below a root to constrain.
  if (length < 2) return true;
  X509* root = sk_X509_value(chain, length - 1);
  for (const Anchor& anchor : anchors_) {
    // Matches the certificate itself, not its name, so only recorded anchors impose a domain.
    if (X509_cmp(root, anchor.cert.get()) != 0) continue;
    for (int i = 0; i < length - 1; ++i) {
      // Intermediates are checked too, but only the leaf, at index 0, falls back to its common
      // name.
      if (!names_within(sk_X509_value(chain, i), anchor.domain, i == 0)) return false;
    }
  }
  return true;
}

// The returned pointer is borrowed: it is valid while the store lives and must not be deleted.
ConstrainedAnchors* install_name_constraints(X509_STORE* store) {
  auto* anchors = new ConstrainedAnchors;
  X509_STORE_set_ex_data(store, store_index(), anchors);
  X509_STORE_set_verify_cb(store, &verify);
  return anchors;
}

}  // namespace quelt::core
