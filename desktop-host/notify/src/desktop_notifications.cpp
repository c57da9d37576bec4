/*
 * Turns an incoming message frame into a desktop notification unless the main window has focus,
 * and a click on it into a deep link for the page. A shown notification has one shared report,
 * held by its outcome callback, which acts on the first outcome and ignores later ones. Failures
 * go to the diagnostics sink as warnings and are not returned to the caller. The report keeps the
 * app by reference, so the app must outlive the pending callbacks.
 */
#include <quelt/host/desktop_notifications.hpp>
#include <quelt/host/incoming_notification.hpp>
#include <webview_shell/notifier.hpp>

#include <atomic>
#include <memory>

namespace quelt::host {

namespace {
using webview_shell::App;
using webview_shell::NotificationOutcome;
using webview_shell::Notifier;

constexpr std::string_view notify_target = "quelt_desktop::windows_notify";
constexpr std::string_view deep_link_target = "quelt_desktop::deep_link";

void warn(const DiagnosticSink& diagnostics, std::string_view target, std::string_view message, std::string error) {
  if (diagnostics) diagnostics(Diagnostic{target, message, std::move(error)});
}

// A missing window or a failed focus query counts as unfocused, so in doubt the notification is
// shown.
bool main_window_has_focus(App& app) {
  std::shared_ptr<webview_shell::Window> window = app.window("main");
  if (!window) return false;
  webview_shell::Result<bool> focused = window->is_focused();
  return focused && *focused;
}

// The one outcome of a shown notification. The notifier holds it through the outcome's
// callback; should it drop that callback unheard, the last reference tells.
class OutcomeReport {
 public:
  OutcomeReport(App& app, std::optional<DeepLinkTarget> target, DiagnosticSink diagnostics)
      : app_(app), target_(std::move(target)), diagnostics_(std::move(diagnostics)) {}
  // A copy would run the destructor's check a second time and could warn twice about one
  // notification.
  OutcomeReport(const OutcomeReport&) = delete;
  OutcomeReport& operator=(const OutcomeReport&) = delete;
  ~OutcomeReport() {
    if (shown_ && !heard_) {
      warn(diagnostics_, notify_target, "desktop notification click was not heard",
           "failed to get notification response: the notification was dropped without an outcome");
    }
  }

  void mark_shown() { shown_ = true; }

  void report(NotificationOutcome outcome) {
    // The exchange returns the old flag, so just the first caller passes, even if two outcomes
    // race. A dismissal also uses up the report, and a click after it does nothing.
    if (heard_.exchange(true)) return;
    if (outcome == NotificationOutcome::clicked && target_) forward_deep_link(app_, *target_, diagnostics_);
  }

 private:
  App& app_;
  std::optional<DeepLinkTarget> target_;
  DiagnosticSink diagnostics_;
  std::atomic<bool> shown_{false};
  std::atomic<bool> heard_{false};
};
}  // namespace

void notify_incoming_message(App& app, const NotificationSettings& settings, const core::JsonValue& frame) {
  if (main_window_has_focus(app)) return;
  IncomingNotification incoming = incoming_notification(frame);
  std::shared_ptr<Notifier> notifier = app.state().get<Notifier>();
  if (!notifier) {
    return warn(settings.diagnostics, notify_target, "desktop notification failed",
                "the application has no notification service");
  }
  auto report = std::make_shared<OutcomeReport>(app, std::move(incoming.target), settings.diagnostics);
  webview_shell::Result<void> shown =
      notifier->show({std::move(incoming.title), std::move(incoming.body), settings.app_id},
                     [report](NotificationOutcome outcome) { report->report(outcome); });
  // shown_ is still false here, so the report ends silently and the failure gives this one
  // warning.
  if (!shown) return warn(settings.diagnostics, notify_target, "desktop notification failed", shown.error());
  // While this reference lives the report cannot end, so an early drop is still told.
  report->mark_shown();
}

void forward_deep_link(App& app, const DeepLinkTarget& target, const DiagnosticSink& diagnostics) {
  if (std::shared_ptr<webview_shell::Window> window = app.window("main")) {
    (void)window->unminimize();
    (void)window->show();
    (void)window->set_focus();
  }
  // The link is emitted after the window requests, whatever their results, and also when there is
  // no main window.
  webview_shell::Result<void> emitted = app.emit("engine://deep_link", deep_link_target_to_json(target));
  if (!emitted) warn(diagnostics, deep_link_target, "deep link did not reach the webview", emitted.error());
}

}  // namespace quelt::host
