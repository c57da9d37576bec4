/*
 * Turns the notify command's JSON into a Notification, checking from the outside in: the argument
 * object, its options, then the texts. The first failure ends the reading and its message is
 * returned.
 */
#include "notification_args.hpp"

#include "plugin_args.hpp"

namespace webview_shell {

Result<Notification> notification_args(std::string_view command, std::string_view args_json) {
  auto args = plugin_args(command, args_json);
  if (!args) return unexpected(std::move(args).error());
  auto options = args->find("options");
  if (options == args->end() || !options->is_object()) {
    return unexpected("invalid args for command " + std::string(command) + ": `options` must be an object");
  }
  auto title = text_arg(command, *options, "title");
  if (!title) return unexpected(std::move(title).error());
  Notification notification{std::move(*title), {}, std::nullopt};
  // A missing body stays empty, but one that is present must be text: "body": null is refused, not
  // treated as absent.
  if (options->contains("body")) {
    auto body = text_arg(command, *options, "body");
    if (!body) return unexpected(std::move(body).error());
    notification.body = std::move(*body);
  }
  return notification;
}

}  // namespace webview_shell
