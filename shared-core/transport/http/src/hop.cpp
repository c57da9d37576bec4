/*
 * Turns a caller's request into its first hop and works out from each reply what follows.
 * first_hop() lowers the header names, which the exact name matches in drop_headers() depend on.
 * next_hop() copies the current hop and strips it in two steps, for the change of method and then
 * for the change of origin, so both can apply to one redirect.
 */
#include "hop.hpp"

#include "header_rules.hpp"
#include "request_url.hpp"

#include <algorithm>

namespace quelt::core {
namespace {

void drop_headers(std::vector<HttpHeader>& headers, std::initializer_list<std::string_view> names) {
  std::erase_if(headers, [&](const HttpHeader& header) {
    return std::find(names.begin(), names.end(), header.name) != names.end();
  });
}

}  // namespace

Result<Hop, HttpError> first_hop(const HttpRequest& request) {
  if (!is_token(request.method())) return unexpected(HttpError(HttpError::Builder));
  Hop hop{request.method(), {}, {}, request.body_bytes(), request.is_origin_bound()};
  hop.headers.reserve(request.headers().size());
  for (const HttpHeader& header : request.headers()) {
    if (!is_token(header.name) || !is_header_value(header.value)) return unexpected(HttpError(HttpError::Builder));
    hop.headers.push_back({ascii_lowered(header.name), header.value});
  }
  auto url = request_url(request);
  if (!url) return unexpected(std::move(url).error());
  hop.url = std::move(*url);
  return hop;
}

RedirectStep next_hop(const Hop& current, std::uint16_t status, const std::optional<std::string>& location,
                      int followed) {
  bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
  if (!redirect || !location) return {RedirectStep::Final, {}};
  std::optional<std::string> target = resolve_location(current.url, *location);
  // A location that is no URL leaves the redirect reply as the answer.
  if (!target) return {RedirectStep::Final, {}};
  // The first ten redirects come with `followed` at 0 to 9 and go on; the eleventh, with 10,
  // fails.
  if (!is_http_url(*target) || followed >= max_redirects) return {RedirectStep::Fail, {}};

  const bool elsewhere = !same_origin(current.url, *target);
  // An origin-bound POST is not sent elsewhere, not even as the GET that a 303 would make of it:
  // the redirect reply itself is the answer.
  if (elsewhere && current.origin_bound && current.method != "GET" && current.method != "HEAD")
    return {RedirectStep::Final, {}};
  Hop next = current;
  next.url = std::move(*target);
  // A PUT answered with 302 goes on as a GET without body, so the headers that described the body
  // must go too.
  if (status != 307 && status != 308) {
    next.body.reset();
    drop_headers(next.headers, {"content-type", "content-length", "content-encoding", "transfer-encoding"});
    if (next.method != "GET" && next.method != "HEAD") next.method = "GET";
  }
  if (elsewhere && current.origin_bound) {
    // What the caller wrote, a GET's body too, was meant for its origin alone.
    next.headers.clear();
    next.body.reset();
  } else if (elsewhere) {
    drop_headers(next.headers, {"authorization", "cookie", "proxy-authorization"});
  }
  return {RedirectStep::Follow, std::move(next)};
}

}  // namespace quelt::core
