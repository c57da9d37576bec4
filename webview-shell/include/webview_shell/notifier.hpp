#pragma once

// Desktop notifications. A click on the notification itself is reported once; so is its
// dismissal (closed, timed out or withdrawn) when no click came first.

#include <functional>
#include <optional>
#include <string>

#include <webview_shell/result.hpp>

namespace webview_shell {

struct Notification {
  std::string title;
  std::string body;                                    // plain text
  std::optional<std::string> app_name = std::nullopt;  // none: the service's default identity
};

enum class NotificationOutcome { clicked, dismissed };

class Notifier {
 public:
  virtual ~Notifier() = default;
  // May be called from any thread; on_outcome runs on the main thread.
  virtual Result<void> show(const Notification& notification, std::function<void(NotificationOutcome)> on_outcome) = 0;
};

}  // namespace webview_shell
