/*
 * Hands out a function-local static, so concurrent first callers still share one client.
 */
#include <quelt/host/shared_http_client.hpp>

namespace quelt::host {

const core::HttpClient& shared_http_client() {
  static const core::HttpClient client = core::http_client();
  return client;
}

}  // namespace quelt::host
