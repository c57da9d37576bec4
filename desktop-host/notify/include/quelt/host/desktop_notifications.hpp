#pragma once

// Desktop notifications of realtime "notification" frames, and where their clicks lead.
//
// notify_incoming_message runs on the main thread (the engine's application handle posts it
// there, so the engine thread never waits for it): it asks the shell whether window "main"
// has the focus (a missing window or a failed query counts as not focused), and otherwise
// shows the notification through the shell's Notifier (managed state of the notification
// plugin) and returns; it never waits for the notification's outcome, and no thread is started
// for it: the outcome arrives on the main thread. A click on a notification with a target runs
// forward_deep_link there; a dismissal, or a click without a target, does nothing.
//
// Nothing here fails towards the caller. Failures become warnings for the diagnostic sink:
// "desktop notification failed" (showing failed) and "desktop notification click was not heard"
// (the notification was dropped without an outcome), target `quelt_desktop::windows_notify`;
// "deep link did not reach the webview" (the event could not be emitted), target
// `quelt_desktop::deep_link`.

#include <quelt/host/deep_link_target.hpp>
#include <quelt/json/json_value.hpp>
#include <webview_shell/app.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quelt::host {

struct Diagnostic {
  std::string_view target;
  std::string_view message;
  std::string error;  // the failure's text
};
// Called from any thread. The program installs none, so its warnings are written nowhere.
using DiagnosticSink = std::function<void(const Diagnostic&)>;

struct NotificationSettings {
  std::optional<std::string> app_id;  // none: the notification service's default identity
  DiagnosticSink diagnostics;
};

void notify_incoming_message(webview_shell::App& app, const NotificationSettings& settings,
                             const core::JsonValue& frame);

// Unminimizes, shows and focuses window "main" when it exists (each request's failure is
// ignored), then emits "engine://deep_link" with the target to every web view.
void forward_deep_link(webview_shell::App& app, const DeepLinkTarget& target, const DiagnosticSink& diagnostics);

}  // namespace quelt::host
