/*
 * Builds the TLS context inside a static's initializer, so a failed build stops the program with
 * its own error text before a caller gets a reference.
 */
#include <quelt/host/tls_client_config.hpp>
#include <quelt/process/fatal_stop.hpp>
#include <quelt/tls/root_store.hpp>

namespace quelt::host {

const core::TlsClientContext& tls_client_config() {
  static const core::TlsClientContext config = [] {
    auto made = core::make_tls_client_context(core::shared_root_store());
    if (!made) core::fatal_stop(made.error());
    return std::move(*made);
  }();
  return config;
}

}  // namespace quelt::host
