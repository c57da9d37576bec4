#include "web_view_window.hpp"

#include <memory>
#include <optional>

#include "color_scheme.hpp"
#include "glib_string.hpp"
#include "gpu_rendering.hpp"
#include "image_paste.hpp"
#include "media_capture.hpp"
#include "script_dialog.hpp"
#include "webkit_gtk_app.hpp"

namespace webview_shell {

namespace {
template <typename To, typename From>
To* as(From* object) {
  return reinterpret_cast<To*>(object);
}

std::string valid_utf8(const std::string& text) {
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
  GlibString fixed(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
  return fixed.get();
}

// `text` as a string variant. Valid UTF-8 (which holds no NUL) is not copied but held by the
// variant: a whole state is large and comes many times a second. Other text has U+FFFD in place
// of what is not UTF-8.
GVariant* string_variant(std::shared_ptr<const std::string> text) {
  if (!g_utf8_validate(text->data(), static_cast<gssize>(text->size()), nullptr)) {
    GlibString fixed(g_utf8_make_valid(text->data(), static_cast<gssize>(text->size())));
    return g_variant_new_string(fixed.get());
  }
  const std::string& held = *text;
  // With its terminating NUL, as a serialised string variant is laid out.
  return g_variant_new_from_data(
      G_VARIANT_TYPE_STRING, held.data(), held.size() + 1, TRUE,
      [](gpointer owner) { delete static_cast<std::shared_ptr<const std::string>*>(owner); },
      new std::shared_ptr<const std::string>(std::move(text)));
}
}  // namespace

WebViewWindow::WebViewWindow(WebKitGtkApp& app, WebKitWebContext* context, const WindowConfig& config,
                             const std::string& script)
    : app_(app), label_(config.label) {
  content_ = GObjectRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  WebKitUserScript* user_script = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_.get(), user_script);
  webkit_user_script_unref(user_script);
  webkit_user_content_manager_register_script_message_handler(content_.get(), bridge_handler_name);
  const std::string signal = std::string("script-message-received::") + bridge_handler_name;
  message_received_ =
      SignalConnection(content_.get(), signal.c_str(),
                       [this](WebKitUserContentManager*, WebKitJavascriptResult* result) { on_message(result); });

  WebKitUserScript* scheme_script = webkit_user_script_new(color_scheme_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                           WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_.get(), scheme_script);
  webkit_user_script_unref(scheme_script);
  webkit_user_content_manager_register_script_message_handler(content_.get(), color_scheme_handler_name);
  const std::string scheme_signal = std::string("script-message-received::") + color_scheme_handler_name;
  color_scheme_reported_ =
      SignalConnection(content_.get(), scheme_signal.c_str(),
                       [this](WebKitUserContentManager*, WebKitJavascriptResult* result) { on_color_scheme(result); });

  view_ = as<WebKitWebView>(g_object_new(webkit_web_view_get_type(), "web-context", context, "user-content-manager",
                                         content_.get(), nullptr));
  decide_policy_ = SignalConnection(
      view_, "decide-policy", [this](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
        return on_decide_policy(decision, type);
      });
  // Voice notes record from the microphone; who may is decided per request.
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_media_stream(settings, TRUE);
  if (config.mock_capture_devices) webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
  // A page that navigates or reloads is unloaded, never kept suspended for Back: a call that
  // reached it as it left would go unanswered while it is kept, and with it the event's taking.
  webkit_settings_set_enable_page_cache(settings, FALSE);
  // The engine's own text reads as some Safari; pages that describe their device name it right.
  GlibString engine(g_strdup_printf("%u.%u", webkit_get_major_version(), webkit_get_minor_version()));
  webkit_settings_set_user_agent_with_application_details(settings, "WebKitGTK", engine.get());
  if (!has_gpu_render_node()) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  paste_ = std::make_shared<ImagePaste>(view_);
  key_pressed_ = SignalConnection(view_, "key-press-event", [this](WebKitWebView*, GdkEventKey* key) -> gboolean {
    return paste_->on_key(*key) ? TRUE : FALSE;
  });
  permission_request_ =
      SignalConnection(view_, "permission-request", [this](WebKitWebView*, WebKitPermissionRequest* request) {
        return on_permission_request(request);
      });
  // The toolkit would show an element's title at the pointer's place on the screen, cut off at the
  // window's edge and left standing after the element went; pages draw their own. The web view
  // turns the widget's tooltip on whenever the pointer meets a title: it is turned off again.
  tooltip_ = SignalConnection(view_, "notify::has-tooltip", [](WebKitWebView* view, GParamSpec*) {
    if (gtk_widget_get_has_tooltip(as<GtkWidget>(view))) gtk_widget_set_has_tooltip(as<GtkWidget>(view), FALSE);
  });

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = as<GtkWindow>(window_);
  gtk_window_set_title(window, config.title.c_str());
  gtk_window_set_default_size(window, static_cast<gint>(config.width), static_cast<gint>(config.height));
  if (config.min_width || config.min_height) {
    GdkGeometry hints{};
    hints.min_width = static_cast<gint>(config.min_width.value_or(0));
    hints.min_height = static_cast<gint>(config.min_height.value_or(0));
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  gtk_container_add(as<GtkContainer>(window_), as<GtkWidget>(view_));
  if (config.background) paint_background(*config.background);
  script_dialog_ = SignalConnection(view_, "script-dialog", [this](WebKitWebView*, WebKitScriptDialog* dialog) {
    return show_script_dialog(as<GtkWindow>(window_), dialog, app_.script_dialog_labels());
  });
  destroyed_ = SignalConnection(window_, "destroy", [this](GtkWidget*) { on_destroy(); });
}

WebViewWindow::~WebViewWindow() { close(); }

void WebViewWindow::load(const std::string& uri) {
  gtk_widget_show_all(window_);
  webkit_web_view_load_uri(view_, uri.c_str());
}

void WebViewWindow::close() {
  if (!window_) return;
  GtkWidget* window = window_;
  window_ = nullptr;
  // Closing it ourselves is not the user closing it.
  decide_policy_.disconnect();
  key_pressed_.disconnect();
  paste_->detach();
  permission_request_.disconnect();
  script_dialog_.disconnect();
  tooltip_.disconnect();
  destroyed_.disconnect();
  gtk_widget_destroy(window);
  view_ = nullptr;
}

void WebViewWindow::deliver(const char* kind, const std::string& id, bool ok, std::shared_ptr<const std::string> data,
                            std::shared_ptr<void> taken) {
  if (!view_) return;
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&builder, "{sv}", "kind", g_variant_new_string(kind));
  g_variant_builder_add(&builder, "{sv}", "id", g_variant_new_string(valid_utf8(id).c_str()));
  // Booleans do not cross into the page; 1 and 0 do.
  g_variant_builder_add(&builder, "{sv}", "ok", g_variant_new_int32(ok ? 1 : 0));
  g_variant_builder_add(&builder, "{sv}", "data", string_variant(std::move(data)));
  // Held here and released after the call: the call takes its own reference and leaves a
  // floating one, which would keep every payload (a whole state, many times a second) alive.
  GVariant* arguments = g_variant_ref_sink(g_variant_builder_end(&builder));
  // WebKit answers every call: a page replaced meanwhile runs it in whichever page is current
  // (no page is kept for Back, see the settings), and a window destroyed with the call still open
  // answers it with an error. Either answer lets go of `taken`.
  webkit_web_view_call_async_javascript_function(
      view_, bridge_dispatch_call, -1, arguments, nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer held_taken) {
        const std::unique_ptr<std::shared_ptr<void>> held(static_cast<std::shared_ptr<void>*>(held_taken));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
        if (value) g_object_unref(value);
        if (error) g_error_free(error);
      },
      new std::shared_ptr<void>(std::move(taken)));
  g_variant_unref(arguments);
}

void WebViewWindow::on_message(WebKitJavascriptResult* result) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  GlibString text(jsc_value_to_string(value));
  app_.handle_message(*this, text.get());
}

void WebViewWindow::on_color_scheme(WebKitJavascriptResult* result) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  const gchar* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  if (!jsc_value_is_string(value) || !uri || !app_.app_pages().contains(uri)) return;
  GlibString text(jsc_value_to_string(value));
  const auto dark = prefers_dark(text.get());
  // One preference for the whole toolkit: the program shows one page at a time.
  if (dark) g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", *dark ? TRUE : FALSE, nullptr);
}

gboolean WebViewWindow::on_decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(as<WebKitNavigationPolicyDecision>(decision));
  const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  Navigation navigation = navigation_policy(uri ? uri : "", app_.app_pages());
  // Other windows are never opened: their address, when it is the web's, goes to the browser.
  if (navigation == Navigation::allow && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  webkit_policy_decision_ignore(decision);
  if (navigation == Navigation::open_external) app_.open_external(uri);
  return TRUE;
}

gboolean WebViewWindow::on_permission_request(WebKitPermissionRequest* request) {
  bool allowed = false;
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    const CaptureRequest asked{webkit_user_media_permission_is_for_audio_device(media) != FALSE,
                               webkit_user_media_permission_is_for_video_device(media) != FALSE,
                               webkit_user_media_permission_is_for_display_device(media) != FALSE};
    const gchar* uri = webkit_web_view_get_uri(view_);
    allowed = allow_capture(uri ? uri : "", asked, app_.app_pages());
  }
  // Every other kind of request (location, notifications of the web, pointer lock…) is refused.
  if (allowed) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

void WebViewWindow::paint_background(const Rgb& colour) {
  const GdkRGBA rgba{colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0, 1.0};
  webkit_web_view_set_background_color(view_, &rgba);
  // The window itself shows before the web view has drawn anything.
  GlibString css(g_strdup_printf("window { background-color: #%02x%02x%02x; }", colour.red, colour.green, colour.blue));
  auto provider = GObjectRef<GtkCssProvider>::adopt(gtk_css_provider_new());
  gtk_css_provider_load_from_data(provider.get(), css.get(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window_), as<GtkStyleProvider>(provider.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void WebViewWindow::on_destroy() {
  paste_->detach();
  window_ = nullptr;
  view_ = nullptr;
  app_.window_closed(label_);
}

Result<void> WebViewWindow::on_window(void (*request)(GtkWindow*)) {
  bool open = false;
  auto ran = app_.run_on_main([&] {
    if (!window_) return;
    open = true;
    request(as<GtkWindow>(window_));
  });
  if (!ran) return ran;
  if (!open) return unexpected(std::string("the window is closed"));
  return {};
}

Result<void> WebViewWindow::unminimize() { return on_window(&gtk_window_deiconify); }

Result<void> WebViewWindow::show() {
  return on_window([](GtkWindow* window) { gtk_widget_show(as<GtkWidget>(window)); });
}

Result<void> WebViewWindow::set_focus() { return on_window(&gtk_window_present); }

Result<bool> WebViewWindow::is_focused() {
  std::optional<bool> focused;
  auto asked = app_.run_on_main([&] {
    if (window_) focused = gtk_window_is_active(as<GtkWindow>(window_)) != FALSE;
  });
  if (!asked) return unexpected(std::move(asked).error());
  if (!focused) return unexpected(std::string("the window is closed"));
  return *focused;
}

}  // namespace webview_shell
