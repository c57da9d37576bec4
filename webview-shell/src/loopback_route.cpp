/*
 * Checks a request head in steps, from syntax through host, method and path to secret and scheme,
 * and returns at the first failure. What passes is rewritten into the scheme's own URI for its
 * handler.
 */
#include "loopback_route.hpp"

#include <optional>
#include <string>

#include "http_request.hpp"

namespace webview_shell {

std::variant<RoutedRequest, SchemeResponse> route_loopback_request(const LoopbackRoutes& routes,
                                                                   std::string_view head) {
  auto request = parse_http_request_head(head);
  if (!request) return SchemeResponse{400, {}, {}};
  const std::string expected_host = "127.0.0.1:" + std::to_string(routes.port);
  std::optional<std::string_view> host;
  for (const auto& [name, value] : request->headers) {
    if (!header_name_equals(name, "host")) continue;
    // Two Host headers leave it open which one counts, so neither is chosen.
    if (host) return SchemeResponse{400, {}, {}};
    host = value;
  }
  // Another Host means a page reached us through a name it controls (DNS rebinding).
  if (host != std::optional<std::string_view>(expected_host)) return SchemeResponse{403, {}, {}};
  if (request->method != "GET" && request->method != "HEAD") return SchemeResponse{405, {}, {}};
  std::string_view target = request->target;
  // Only the path is tested; dots in the query are no concern.
  if (has_dot_segment(target.substr(0, target.find('?')))) return SchemeResponse{404, {}, {}};
  const std::string prefix = "/" + routes.secret + "/";
  if (!target.starts_with(prefix)) return SchemeResponse{404, {}, {}};
  target.remove_prefix(prefix.size());
  auto scheme_end = target.find_first_of("/?");
  std::string_view scheme = target.substr(0, scheme_end);
  auto handler = routes.schemes.find(scheme);
  if (handler == routes.schemes.end()) return SchemeResponse{404, {}, {}};
  std::string_view rest = scheme_end == std::string_view::npos ? std::string_view() : target.substr(scheme_end);
  // Points into routes.schemes, so the routes must outlive the result. with_body is worked out
  // here, before the method is moved away below.
  RoutedRequest routed{&handler->second, {}, request->method != "HEAD"};
  routed.request.uri = std::string(scheme) + "://localhost" + (rest.starts_with('/') ? "" : "/") + std::string(rest);
  routed.request.method = std::move(request->method);
  routed.request.headers = std::move(request->headers);
  return routed;
}

}  // namespace webview_shell
