// The loopback entry point's routing on any request head: no crash; a head reaches a scheme
// handler only with the exact Host, GET or HEAD, and the per-run secret followed by a
// registered scheme, and the handler's URI is that scheme's, ending in the rest of the target.
// Everything else is refused with 400 (unreadable), 403, 404 or 405.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "http_request.hpp"
#include "loopback_route.hpp"

namespace {

using namespace webview_shell;

void check(bool condition) {
  if (!condition) std::abort();
}

const LoopbackServer::Routes& routes() {
  static const LoopbackServer::Routes made = [] {
    LoopbackServer::Routes value{{}, 40123, "0123456789abcdef0123456789abcdef"};
    for (const char* scheme : {"media", "quelt-media"}) value.schemes[scheme] = [](SchemeRequest, SchemeResponder) {};
    return value;
  }();
  return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view head(reinterpret_cast<const char*>(data), size);
  auto routed = route_loopback_request(routes(), head);
  auto parsed = parse_http_request_head(head);
  if (const auto* refusal = std::get_if<SchemeResponse>(&routed)) {
    const bool refused_as_read = refusal->status == 403 || refusal->status == 404 || refusal->status == 405;
    check(refusal->status == 400 ? !parsed : parsed && refused_as_read);
    return 0;
  }
  const auto& request = std::get<RoutedRequest>(routed);
  check(parsed.has_value());
  check(request.request.method == parsed->method && (parsed->method == "GET" || parsed->method == "HEAD"));
  check(request.with_body == (parsed->method == "GET"));
  check(request.request.headers == parsed->headers && request.request.header("host") == "127.0.0.1:40123");

  const std::string prefix = "/" + routes().secret + "/";
  check(parsed->target.starts_with(prefix));
  std::string_view after = std::string_view(parsed->target).substr(prefix.size());
  std::string_view scheme = after.substr(0, after.find_first_of("/?"));
  auto handler = routes().schemes.find(scheme);
  check(handler != routes().schemes.end() && request.handler == &handler->second);
  std::string_view tail = after.substr(scheme.size());
  check(request.request.uri.starts_with(std::string(scheme) + "://localhost/") && request.request.uri.ends_with(tail));
  check(request.request.path().starts_with('/'));
  return 0;
}
