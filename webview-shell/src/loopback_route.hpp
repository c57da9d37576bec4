#pragma once

// Where a request head that reached the loopback entry point goes: the scheme handler and
// the request it gets, or the reply that refuses it at once.

#include <string_view>
#include <variant>

#include "loopback_server.hpp"

namespace webview_shell {

struct RoutedRequest {
  const LoopbackServer::Handler* handler;
  SchemeRequest request;  // "<scheme>://localhost/<path after the scheme>"
  bool with_body;         // false for HEAD
};

std::variant<RoutedRequest, SchemeResponse> route_loopback_request(const LoopbackServer::Routes& routes,
                                                                   std::string_view head);

}  // namespace webview_shell
