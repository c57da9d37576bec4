#pragma once

// A Hop is one request on the wire: the caller's request once checked, or the request that a
// redirect leads to.

#include <quelt/base/result.hpp>
#include <quelt/http/http_error.hpp>
#include <quelt/http/http_request.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelt::core {

struct Hop {
  std::string method;
  std::string url;
  std::vector<HttpHeader> headers;  // names in lower case
  std::optional<std::string> body;
  bool origin_bound = false;  // HttpRequest::origin_bound
};

// Checks the method, URL and headers; a fault is a builder error.
Result<Hop, HttpError> first_hop(const HttpRequest& request);

constexpr int max_redirects = 10;

struct RedirectStep {
  enum Action { Final, Follow, Fail } action;
  Hop next;  // for Follow
};

// What a reply of `status` with `location` (when it has one) to `current` leads to, when
// `followed` redirects have been followed already: the reply is final, the next hop, or an
// error following the redirect. 301, 302 and 303 turn into a body-less GET (HEAD stays HEAD);
// 307 and 308 repeat the request. Credentials never go to another scheme, host or port, and
// an origin-bound hop's headers not at all.
RedirectStep next_hop(const Hop& current, std::uint16_t status, const std::optional<std::string>& location,
                      int followed);

}  // namespace quelt::core
