#pragma once

// Where a request head that reached the loopback entry point goes: the scheme handler and
// the request it gets, or the reply that refuses it at once.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>

#include <webview_shell/scheme.hpp>

namespace webview_shell {

using LoopbackHandler = std::function<void(SchemeRequest, SchemeResponder)>;

// What routing needs: the schemes served, the entry point's port and the per-run secret.
struct LoopbackRoutes {
  std::map<std::string, LoopbackHandler, std::less<>> schemes;
  std::uint16_t port;
  std::string secret;
};

struct RoutedRequest {
  const LoopbackHandler* handler;
  SchemeRequest request;  // "<scheme>://localhost/<path after the scheme>"
  bool with_body;         // false for HEAD
};

// Refused: 400 for an unreadable head or more than one Host, 403 for another Host, 405 for
// methods but GET and HEAD, 404 without the secret and a registered scheme or for a path with
// a "." or ".." segment, raw or percent-encoded.
std::variant<RoutedRequest, SchemeResponse> route_loopback_request(const LoopbackRoutes& routes, std::string_view head);

}  // namespace webview_shell
