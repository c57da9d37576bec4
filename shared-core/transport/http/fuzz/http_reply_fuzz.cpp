// What the client makes of a reply's redirect: any base URL, status and Location. A redirect it
// follows leads to an http or https URL, and credentials never go to another origin; the header
// rules hold for whatever text they pass.
#include <quelt/base/ascii.hpp>

#include "header_rules.hpp"
#include "hop.hpp"
#include "request_url.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

using namespace quelt::core;

// The input as lines: base URL, Location (absent when the line is missing), then any text for
// the header rules. The first two bytes give the status and the redirects followed so far.
struct Input {
  std::uint16_t status = 0;
  int followed = 0;
  std::string base;
  std::optional<std::string> location;
  std::string text;
};

Input split(const std::uint8_t* data, std::size_t size) {
  Input input;
  if (size < 2) return input;
  constexpr std::uint16_t statuses[] = {200, 300, 301, 302, 303, 304, 307, 308};
  input.status = statuses[data[0] % 8];
  input.followed = data[1] % 12;
  std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
  auto line = [&rest]() -> std::optional<std::string> {
    if (rest.empty()) return std::nullopt;
    std::size_t end = rest.find('\n');
    std::string taken(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return taken;
  };
  input.base = line().value_or("");
  input.location = line();
  input.text = std::string(rest);
  return input;
}

bool has_header(const Hop& hop, std::string_view name) {
  return std::any_of(hop.headers.begin(), hop.headers.end(), [&](const HttpHeader& h) { return h.name == name; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Input input = split(data, size);

  if (input.location) (void)resolve_location(input.base, *input.location);
  HttpRequest request("POST", input.base);
  request.header("authorization", "Bearer t").header("cookie", "c=1").header("content-type", "text/plain");
  request.body("b");
  if (auto first = first_hop(request)) {
    RedirectStep step = next_hop(*first, input.status, input.location, input.followed);
    if (step.action == RedirectStep::Follow) {
      if (!is_http_url(step.next.url)) std::abort();
      if (!same_origin(first->url, step.next.url) && (has_header(step.next, "authorization") || has_header(step.next, "cookie")))
        std::abort();
      if (input.status != 307 && input.status != 308 && (step.next.body || step.next.method != "GET")) std::abort();
    }
  }

  if (is_token(input.text) && !is_header_value(input.text)) std::abort();
  const std::string encoded = form_encode(input.text);
  for (char c : encoded) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                         c == '*' || c == '-' || c == '.' || c == '_' || c == '+' || c == '%';
    if (!allowed) std::abort();
  }
  if (!same_header_name(input.text, ascii_lowered(input.text))) std::abort();
  return 0;
}
