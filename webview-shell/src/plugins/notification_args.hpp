#pragma once

// The argument object of the notification plugin's "notify": {"options": {"title": text,
// "body": text}}, the body optional.

#include <string_view>

#include <webview_shell/notifier.hpp>
#include <webview_shell/result.hpp>

namespace webview_shell {

// The notification, or the invalid-arguments text naming the command.
Result<Notification> notification_args(std::string_view command, std::string_view args_json);

}  // namespace webview_shell
