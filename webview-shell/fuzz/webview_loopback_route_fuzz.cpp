// The loopback entry point's routing on any request head: no crash; a head reaches a scheme
// handler only with one Host, the exact one, GET or HEAD, the per-run secret followed by a
// registered scheme and no "." or ".." path segment (raw or percent-encoded), and the
// handler's URI is that scheme's, ending in the rest of the target. Everything else is refused
// with 400 (unreadable, or more than one Host), 403, 404 or 405.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <quelt/base/percent_decode.hpp>

#include "http_request.hpp"
#include "loopback_route.hpp"

namespace {

using namespace webview_shell;

void check(bool condition) {
  if (!condition) std::abort();
}

std::size_t host_count(const HttpRequestHead& head) {
  std::size_t count = 0;
  for (const auto& header : head.headers) count += header_name_equals(header.first, "host") ? 1 : 0;
  return count;
}

bool has_raw_dot_segment(std::string_view path) {
  for (;;) {
    auto end = path.find('/');
    if (path.substr(0, end) == "." || path.substr(0, end) == "..") return true;
    if (end == std::string_view::npos) return false;
    path.remove_prefix(end + 1);
  }
}

const LoopbackRoutes& routes() {
  static const LoopbackRoutes made = [] {
    LoopbackRoutes value{{}, 40123, "0123456789abcdef0123456789abcdef"};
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
    check(refusal->status == 400 ? !parsed || host_count(*parsed) > 1
                                 : parsed && host_count(*parsed) <= 1 && refused_as_read);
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
  const std::string_view path = std::string_view(parsed->target).substr(0, parsed->target.find('?'));
  check(host_count(*parsed) == 1 && !has_raw_dot_segment(path) && !has_raw_dot_segment(quelt::core::percent_decode(path)));
  return 0;
}
