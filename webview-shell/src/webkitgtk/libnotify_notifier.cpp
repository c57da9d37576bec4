// Desktop notifications over libnotify (the freedesktop notification service). The
// "default" action is what a click on the notification itself invokes.

#include <libnotify/notify.h>

#include <memory>
#include <optional>

#include <webview_shell/platform.hpp>

#include "gobject_ref.hpp"
#include "markup.hpp"
#include "signal_connection.hpp"

namespace webview_shell {

namespace {
// One shown notification until its outcome. It keeps the notification, whose handlers keep
// it: dropping the notification when it closes ends both.
struct Shown {
  GObjectRef<NotifyNotification> notification;
  std::function<void(NotificationOutcome)> on_outcome;
  bool reported = false;

  // Only the first outcome counts: a click followed by the close of the notification reports
  // clicked and nothing more.
  void report(NotificationOutcome outcome) {
    if (std::exchange(reported, true)) return;
    on_outcome(outcome);
  }
};

bool server_reads_markup() {
  GList* caps = notify_get_server_caps();
  bool markup = false;
  for (GList* cap = caps; cap; cap = cap->next) {
    if (g_strcmp0(static_cast<const char*>(cap->data), "body-markup") == 0) markup = true;
  }
  g_list_free_full(caps, g_free);
  return markup;
}

class LibnotifyNotifier final : public Notifier {
 public:
  explicit LibnotifyNotifier(App& app) : app_(app) {}

  Result<void> show(const Notification& notification, std::function<void(NotificationOutcome)> on_outcome) override {
    Result<void> shown;
    // The lambda borrows the arguments and shown, so it has to finish before run_on_main returns.
    // Failing to run there comes back in ran, failing to show in shown.
    auto ran = app_.run_on_main([&] { shown = show_here(notification, std::move(on_outcome)); });
    if (!ran) return ran;
    return shown;
  }

 private:
  Result<void> show_here(const Notification& notification, std::function<void(NotificationOutcome)> on_outcome) {
    const char* name = g_get_application_name();
    // Done by the first notification; a failure is returned and on_outcome is not called.
    if (!notify_is_initted() && !notify_init(name ? name : "webview-shell")) {
      return unexpected(std::string("the notification service cannot be reached"));
    }
    // Asked once and then kept. show_here is reached only through run_on_main, so no lock guards
    // the value.
    if (!reads_markup_) reads_markup_ = server_reads_markup();
    // The summary is plain text for every server; the body is markup where the server says so.
    const std::string body = *reads_markup_ ? escape_markup(notification.body) : notification.body;
    auto state = std::make_shared<Shown>(Shown{GObjectRef<NotifyNotification>::adopt(notify_notification_new(
                                                   notification.title.c_str(), body.c_str(), nullptr)),
                                               std::move(on_outcome)});
    NotifyNotification* shown = state->notification.get();
    if (notification.app_name) notify_notification_set_app_name(shown, notification.app_name->c_str());
    // The C callback gets a raw pointer, so the action owns a shared_ptr on the heap, which the
    // last argument deletes together with the action.
    notify_notification_add_action(
        shown, "default", "Open",
        [](NotifyNotification*, char*, gpointer data) {
          (*static_cast<std::shared_ptr<Shown>*>(data))->report(NotificationOutcome::clicked);
        },
        new std::shared_ptr<Shown>(state), [](gpointer data) { delete static_cast<std::shared_ptr<Shown>*>(data); });
    // GLib holds its own reference while the signal is emitted, so the reset cannot destroy the
    // notification in the middle of its handler.
    connect_for_life(shown, "closed", [state](NotifyNotification*) {
      state->report(NotificationOutcome::dismissed);
      state->notification.reset();
    });
    GError* error = nullptr;
    if (!notify_notification_show(shown, &error)) {
      // Copied first, since clearing the error frees its message.
      std::string text = error ? error->message : "the notification was not shown";
      g_clear_error(&error);
      // A notification that was not shown gets no closed signal to break the cycle, so it is
      // broken here. The caller learns of the failure from the result alone.
      state->notification.reset();
      return unexpected(std::move(text));
    }
    return {};
  }

  App& app_;
  std::optional<bool> reads_markup_;
};
}  // namespace

std::shared_ptr<Notifier> make_system_notifier(App& app) { return std::make_shared<LibnotifyNotifier>(app); }

}  // namespace webview_shell
