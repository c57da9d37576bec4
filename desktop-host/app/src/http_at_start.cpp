/*
 * Calls both accessors for their effect of building, and drops what they return.
 */
#include <quelt/host/http_at_start.hpp>
#include <quelt/host/shared_http_client.hpp>
#include <quelt/host/tls_client_config.hpp>

namespace quelt::host {

void prepare_http_at_start() {
  (void)tls_client_config();
  (void)shared_http_client();
}

}  // namespace quelt::host
