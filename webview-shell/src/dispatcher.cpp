/*
 * Takes a call through the permission check, then to the plugin or handler that its command text
 * selects, and rejects it when neither reports it as handled.
 */
#include "dispatcher.hpp"

#include <string_view>
#include <utility>

namespace webview_shell {

Dispatcher::Dispatcher(PermissionAuthority authority, std::vector<std::unique_ptr<Plugin>> plugins,
                       InvokeHandler handler)
    : authority_(std::move(authority)), plugins_(std::move(plugins)), handler_(std::move(handler)) {}

void Dispatcher::dispatch(App& app, Invoke call, bool local) const {
  // A copy, so that the views cut from it below and the final error text do not depend on what a
  // handler does with the call.
  const std::string command = call.request.command;
  if (auto allowed = authority_.check(command, call.request.window_label, local); !allowed) {
    call.responder.reject(std::move(allowed).error());
    return;
  }
  bool handled = false;
  constexpr std::string_view prefix = "plugin:";
  if (std::string_view(command).starts_with(prefix)) {
    // "plugin:store|get" reaches the plugin "store" with the command "get". Without a bar nothing
    // is tried and the call ends as not found.
    std::string_view rest = std::string_view(command).substr(prefix.size());
    auto bar = rest.find('|');
    if (bar != std::string_view::npos) {
      std::string_view name = rest.substr(0, bar);
      for (const auto& plugin : plugins_) {
        if (plugin->name() == name) {
          handled = plugin->invoke(app, rest.substr(bar + 1), call);
          // The first plugin of that name decides, even when it declines the command.
          break;
        }
      }
    }
  } else if (handler_) {
    handled = handler_(app, call);
  }
  if (!handled) call.responder.reject(not_found_text(command));
}

}  // namespace webview_shell
