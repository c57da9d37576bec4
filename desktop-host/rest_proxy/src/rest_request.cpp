/*
 * Carries a request of the page to the server and brings the reply back with its body as base64.
 * rest_request checks the input, builds the client's request without the headers that belong to
 * the page's own connection, and hands it to exchange, which sends it and reads the reply. Errors
 * are returned as text, and nothing is sent until the checks have passed. The scheduler is held by
 * reference and must outlive the task.
 */
#include <quelt/base/ascii.hpp>
#include <quelt/host/base64.hpp>
#include <quelt/host/rest_request.hpp>
#include <quelt/host/web_text.hpp>

#include <algorithm>
#include <iterator>
#include <string_view>

namespace quelt::host {

namespace {
using Outcome = core::Result<RestReply, std::string>;

// The match is exact, so it relies on reply header names being in lower case.
bool is_dropped_name(std::string_view name) {
  return name == "connection" || name == "content-length" || name == "content-encoding" || name == "transfer-encoding";
}

// The names listed by the page's Connection headers, lower case.
std::vector<std::string> connection_options(const std::vector<std::pair<std::string, std::string>>& headers) {
  std::vector<std::string> names;
  for (const auto& [name, value] : headers) {
    if (core::ascii_lowered(name) != "connection") continue;
    std::string_view rest = value;
    while (!rest.empty()) {
      std::string_view item = rest.substr(0, rest.find(','));
      // The last item has no comma behind it, so the count is capped. In "close, X-Trace" the
      // first pass removes 6 characters and the second the remaining 8, giving "close" and
      // "x-trace".
      rest.remove_prefix(std::min(item.size() + 1, rest.size()));
      // An item of blanks alone becomes empty here, as npos is capped to its length, and is then
      // skipped.
      item.remove_prefix(std::min(item.find_first_not_of(" \t"), item.size()));
      item = item.substr(0, item.find_last_not_of(" \t") + 1);
      if (!item.empty()) names.push_back(core::ascii_lowered(item));
    }
  }
  return names;
}

// Headers that belong to one connection, and the ones that say where and how long the request
// is: the client sets those for the server it reaches, never the page.
bool is_connection_header(std::string_view lower_name, const std::vector<std::string>& options) {
  constexpr std::string_view names[] = {"connection", "keep-alive", "proxy-connection", "te",  "trailer",
                                        "transfer-encoding", "upgrade", "host", "content-length"};
  return std::find(std::begin(names), std::end(names), lower_name) != std::end(names) ||
         std::find(options.begin(), options.end(), lower_name) != options.end();
}

core::Task<Outcome> exchange(core::HttpClient client, core::HttpRequest request, core::Scheduler& scheduler) {
  auto sent = co_await client.send(std::move(request), scheduler);
  if (!sent) co_return core::unexpected(sent.error().text());
  core::HttpResponse response = std::move(*sent);
  // An error status such as 404 is still a reply. Just a failed send or a failed body read gives
  // an error, and the latter discards this status and these headers.
  RestReply reply{response.status(), collect_reply_headers(response.headers()), {}};
  auto body = co_await response.bytes();
  if (!body) co_return core::unexpected(body.error().text());
  base64_encode(reply.body, *body);
  co_return reply;
}
}  // namespace

std::vector<std::pair<std::string, std::string>> collect_reply_headers(const std::vector<core::HttpHeader>& headers) {
  std::vector<std::pair<std::string, std::string>> kept;
  // These are views into headers, which outlives them. For a:1, b:2, a:3 the names are a, b and
  // the result is a:1, a:3, b:2.
  std::vector<std::string_view> names;  // in the order of first arrival
  for (const core::HttpHeader& header : headers) {
    if (std::find(names.begin(), names.end(), header.name) == names.end()) names.push_back(header.name);
  }
  for (std::string_view name : names) {
    if (is_dropped_name(name)) continue;
    for (const core::HttpHeader& header : headers) {
      if (header.name == name && is_visible_header_value(header.value)) kept.emplace_back(header.name, header.value);
    }
  }
  return kept;
}

core::Task<Outcome> rest_request(core::HttpClient client, std::string server_url, RestRequest request,
                                 core::Scheduler& scheduler, RestLimits limits) {
  // Without the slash the path would run on into the server URL's text: "host" and "api" would
  // join to "hostapi".
  if (request.path.empty() || request.path.front() != '/') {
    co_return core::unexpected("path must start with '/': " + request.path);
  }
  core::HttpRequest http(request.method, server_url + request.path);
  http.origin_bound().body_limit(limits.max_reply).total_timeout(limits.total);
  if (!core::is_token(request.method)) co_return core::unexpected("bad method " + request.method + ": invalid HTTP method");
  // Collected before the loop, which moves the names and values away, and because a Connection
  // header may come after the header it names.
  const std::vector<std::string> options = connection_options(request.headers);
  for (auto& [name, value] : request.headers) {
    if (!is_connection_header(core::ascii_lowered(name), options)) http.header(std::move(name), std::move(value));
  }
  // An absent body leaves the request's body unset.
  if (request.body) {
    auto body = base64_decode(*request.body);
    if (!body) co_return core::unexpected("undecodable request body: " + body.error());
    http.body(std::move(*body));
  }
  Outcome exchanged = co_await exchange(std::move(client), std::move(http), scheduler);
  co_return exchanged;
}

}  // namespace quelt::host
