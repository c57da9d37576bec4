#include <quelt/process/fatal_stop.hpp>
#include <quelt/tls/builtin_roots.hpp>
#include <quelt/tls/extra_roots.hpp>
#include <quelt/tls/pem_reader.hpp>
#include <quelt/tls/root_store.hpp>

#include "name_constraints.hpp"

#include <openssl/x509.h>

namespace quelt::core {
namespace {

// False when the bytes are no certificate or the store refuses it.
bool add_certificate(X509_STORE* store, std::string_view der, ConstrainedAnchors& constrained, bool builtin) {
  const auto* data = reinterpret_cast<const unsigned char*>(der.data());
  const unsigned char* cursor = data;
  std::unique_ptr<X509, decltype(&X509_free)> cert(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())),
                                                   &X509_free);
  if (!cert || cursor != data + der.size() || X509_STORE_add_cert(store, cert.get()) != 1) return false;
  if (builtin) constrained.consider(cert.get());
  return true;
}

}  // namespace

Result<RootStore, std::string> build_root_store(std::span<const std::string_view> builtin,
                                                std::span<const std::string> bundles) {
  std::shared_ptr<X509_STORE> store(X509_STORE_new(), &X509_STORE_free);
  if (!store) return unexpected(std::string("trust roots: out of memory"));
  auto* constrained = install_name_constraints(store.get());
  std::size_t count = 0;

  for (std::string_view pem : builtin) {
    PemReader reader(pem);
    auto section = reader.next();
    if (!section || !*section || !add_certificate(store.get(), (*section)->contents, *constrained, true)) {
      return unexpected(std::string("built-in root certificate rejected"));
    }
    ++count;
  }
  for (const std::string& bundle : bundles) {
    PemReader reader(bundle);
    std::size_t found = 0;
    for (;;) {
      auto section = reader.next();
      if (!section) return unexpected(std::string("extra CA: malformed PEM certificate"));
      if (!*section) break;
      if ((*section)->label != "CERTIFICATE") continue;
      if (!add_certificate(store.get(), (*section)->contents, *constrained, false)) {
        return unexpected(std::string("extra CA: certificate rejected"));
      }
      ++found;
    }
    if (found == 0) return unexpected(std::string("extra CA: PEM bundle held no certificate"));
    count += found;
  }
  return RootStore(std::move(store), count);
}

const RootStore& shared_root_store() {
  static const RootStore store = [] {
    const std::vector<std::string>& bundles = extra_root_pems();
    auto built = build_root_store(builtin_public_roots(), bundles);
    if (!built) fatal_stop(built.error());
    return std::move(*built);
  }();
  return store;
}

}  // namespace quelt::core
