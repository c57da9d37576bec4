/*
 * Answers the page's notification commands and passes notify on to a Notifier, which is also
 * shared through the application's state. setup has to run before notify when no notifier was
 * passed in, because that is where the system one is made. Each handled command settles its
 * responder once, on failure with the error's text.
 */
#include <webview_shell/plugins/notification.hpp>

#include <webview_shell/app.hpp>
#include <webview_shell/platform.hpp>

#include "notification_args.hpp"

namespace webview_shell {

namespace {
class NotificationPlugin final : public Plugin {
 public:
  explicit NotificationPlugin(std::shared_ptr<Notifier> notifier) : notifier_(std::move(notifier)) {}

  std::string_view name() const override { return "notification"; }

  Result<void> setup(App& app) override {
    if (!notifier_) notifier_ = make_system_notifier(app);
    app.state().manage<Notifier>(notifier_);
    return {};
  }

  bool invoke(App&, std::string_view command, Invoke& call) override {
    if (command == "is_permission_granted") {
      // Permission is reported as granted without asking anyone. Replies are JSON text, which is
      // why the string below carries its own quotes.
      call.responder.resolve("true");
    } else if (command == "request_permission") {
      call.responder.resolve("\"granted\"");
    } else if (command == "notify") {
      notify(call);
    } else {
      // The responder stays untouched here, so the caller can still answer an unknown command.
      return false;
    }
    return true;
  }

 private:
  void notify(Invoke& call) {
    auto notification = notification_args(call.request.command, call.request.args_json);
    if (!notification) return call.responder.reject(std::move(notification).error());
    // The outcome callback discards its value: the page learns whether show accepted the
    // notification, not what the user did with it.
    auto shown = notifier_->show(*notification, [](NotificationOutcome) {});
    if (!shown) return call.responder.reject(std::move(shown).error());
    call.responder.resolve("null");
  }

  std::shared_ptr<Notifier> notifier_;
};
}  // namespace

std::unique_ptr<Plugin> notification_plugin(std::shared_ptr<Notifier> notifier) {
  return std::make_unique<NotificationPlugin>(std::move(notifier));
}

}  // namespace webview_shell
