// The checks an update offer passes before anything is fetched or kept, over any text: a URL
// that the URL rule lets through is one that the HTTP client's own URL reader either refuses
// (so nothing is fetched) or reads as a URL that the rule lets through as well, so the rule and
// the client read the same scheme and host; and a manifest's digest text matches a computed
// digest only when it is that digest in either case. The rule's cases are table tests.
#include <quelt/base/ascii.hpp>
#include <quelt/host/hex_digest.hpp>
#include <quelt/host/secure_update_url.hpp>
#include <quelt/http/http_request.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "request_url.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quelt::host;
  using quelt::core::ascii_lowered;
  const std::string text(reinterpret_cast<const char*>(data), size);

  if (check_secure_update_url(text)) {
    auto read = quelt::core::request_url(quelt::core::HttpRequest("GET", text));
    if (read && !check_secure_update_url(*read)) std::abort();
  }

  std::string computed;
  hex_digest({data, size}, computed);
  if (!same_hex_digest(computed, computed) || !same_hex_digest(computed, ascii_lowered(computed))) std::abort();
  std::string upper = computed;
  for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  if (!same_hex_digest(computed, upper)) std::abort();
  if (same_hex_digest(computed, text) && ascii_lowered(text) != computed) std::abort();
  return 0;
}
