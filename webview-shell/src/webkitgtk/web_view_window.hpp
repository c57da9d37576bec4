#pragma once

// One GtkWindow with its WebKitWebView: the bridge script, the script message handler, the
// navigation lock, the capture permissions, and delivery of replies and events to the page.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include <webview_shell/app_builder.hpp>
#include <webview_shell/window.hpp>

#include "gobject_ref.hpp"
#include "signal_connection.hpp"

namespace webview_shell {

class ImagePaste;
class WebKitGtkApp;

class WebViewWindow final : public Window, public std::enable_shared_from_this<WebViewWindow> {
 public:
  // On the main thread.
  WebViewWindow(WebKitGtkApp& app, WebKitWebContext* context, const WindowConfig& config, const std::string& script);
  ~WebViewWindow() override;
  void load(const std::string& uri);
  void close();
  // Calls the page's dispatcher with data passed as arguments, never as code. `taken`, when
  // given, is held until the call has returned in the page or can no longer run there.
  void deliver(const char* kind, const std::string& id, bool ok, std::shared_ptr<const std::string> data,
               std::shared_ptr<void> taken = nullptr);
  WebKitWebView* web_view() const { return view_; }

  const std::string& label() const override { return label_; }
  Result<void> unminimize() override;
  Result<void> show() override;
  Result<void> set_focus() override;
  Result<bool> is_focused() override;

 private:
  void on_message(WebKitJavascriptResult* result);
  void on_color_scheme(WebKitJavascriptResult* result);
  gboolean on_decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
  gboolean on_permission_request(WebKitPermissionRequest* request);
  void paint_background(const Rgb& colour);
  void on_destroy();
  Result<void> on_window(void (*request)(GtkWindow*));

  WebKitGtkApp& app_;
  std::string label_;
  GtkWidget* window_ = nullptr;  // null once destroyed
  WebKitWebView* view_ = nullptr;
  GObjectRef<WebKitUserContentManager> content_;
  std::shared_ptr<ImagePaste> paste_;
  // After what they are connected to, so that they go first.
  SignalConnection message_received_;
  SignalConnection color_scheme_reported_;
  SignalConnection decide_policy_;
  SignalConnection key_pressed_;
  SignalConnection permission_request_;
  SignalConnection script_dialog_;
  SignalConnection tooltip_;
  SignalConnection destroyed_;
};

}  // namespace webview_shell
