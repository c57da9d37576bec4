#include <quelt/host/base64.hpp>
#include <quelt/host/rest_request.hpp>
#include <quelt/host/web_text.hpp>

#include <algorithm>
#include <string_view>

namespace quelt::host {

namespace {
using Outcome = core::Result<RestReply, std::string>;

// An RFC 9110 token, as methods are.
bool is_method(std::string_view method) {
  constexpr std::string_view marks = "!#$%&'*+-.^_`|~";
  return !method.empty() && std::all_of(method.begin(), method.end(), [&](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           marks.find(c) != std::string_view::npos;
  });
}

bool is_dropped_name(std::string_view name) {
  return name == "connection" || name == "content-length" || name == "content-encoding" || name == "transfer-encoding";
}
core::Task<Outcome> exchange(core::HttpClient client, core::HttpRequest request, core::Scheduler& scheduler) {
  auto sent = co_await client.send(std::move(request), scheduler);
  if (!sent) co_return core::unexpected(sent.error().text());
  core::HttpResponse response = std::move(*sent);
  RestReply reply{response.status(), collect_reply_headers(response.headers()), {}};
  auto body = co_await response.bytes();
  if (!body) co_return core::unexpected(body.error().text());
  base64_encode(reply.body, *body);
  co_return reply;
}
}  // namespace

std::vector<std::pair<std::string, std::string>> collect_reply_headers(const std::vector<core::HttpHeader>& headers) {
  std::vector<std::pair<std::string, std::string>> kept;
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

core::Task<Outcome> rest_request(const core::HttpClient& client, const ServerUrl& state, RestRequest request,
                                 core::Scheduler& scheduler) {
  if (request.path.empty() || request.path.front() != '/') {
    co_return core::unexpected("path must start with '/': " + request.path);
  }
  core::HttpRequest http(request.method, current_server_url(state) + request.path);
  if (!is_method(request.method)) co_return core::unexpected("bad method " + request.method + ": invalid HTTP method");
  for (auto& [name, value] : request.headers) http.header(std::move(name), std::move(value));
  if (request.body) {
    auto body = base64_decode(*request.body);
    if (!body) co_return core::unexpected("undecodable request body: " + body.error());
    http.body(std::move(*body));
  }
  Outcome exchanged = co_await exchange(client, std::move(http), scheduler);
  co_return exchanged;
}

}  // namespace quelt::host
