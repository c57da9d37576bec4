/*
 * Runs the shell application on a test display, lets a probe look at it from inside the main loop,
 * and reports how the run ended. run_host prepares the display and plugins, hooks a watcher into
 * web views before they load, builds the application and queues the probe, whose return ends the
 * run. The window, waiting and page helpers serve that probe: they turn the default main context
 * themselves, nested in the running loop, so events and page replies still arrive while they wait.
 * They belong on the main thread.
 */
#include "test_host.hpp"

#include <filesystem>
#include <optional>
#include <thread>
#include <quelt/host/app_context.hpp>
#include <quelt/host/shell_application.hpp>
#include <webview_shell/plugins/dialog.hpp>
#include <webview_shell/plugins/notification.hpp>
#include <webview_shell/plugins/process.hpp>
#include <webview_shell/plugins/updater.hpp>

#include "page_harness.hpp"

namespace quelt::host::testing {

namespace {
// Reports success without showing anything, and never calls the outcome callback.
class NoNotifier final : public webview_shell::Notifier {
 public:
  webview_shell::Result<void> show(const webview_shell::Notification&,
                                   std::function<void(webview_shell::NotificationOutcome)>) override {
    return {};
  }
};

// Both answers come at once, inside the call itself: a check finds no update, and an install fails
// with a text.
class NoUpdates final : public webview_shell::Updater {
 public:
  void check(std::function<void(webview_shell::Result<std::optional<webview_shell::UpdateInfo>>)> done) override {
    done(std::nullopt);
  }
  void download_and_install(std::function<void(const webview_shell::DownloadEvent&)>,
                            std::function<void(webview_shell::Result<void>)> done) override {
    done(webview_shell::unexpected(std::string("no update")));
  }
};

// What the program's own `app_config` answers, for a server nobody listens on.
constexpr const char* app_config_reply = R"({"server_url":"http://127.0.0.1:9","server_url_editable":true,
  "updater":"plugin","version":"0.2.0","device":{"platform":"linux","device_name":"test","os_name":"Debian GNU/Linux",
  "os_version":"12","details":{"arch":"x86_64","package":"deb"}}})";

// Wraps console.error but still calls the original, so messages also reach the usual console. The
// prefixes "uncaught: " and "unhandled: " tell the other two sources of errors apart from it.
constexpr const char* page_watcher = R"JS(
window.__hostTest = { errors: [], violations: [] };
const originalError = console.error.bind(console);
console.error = (...parts) => { window.__hostTest.errors.push(parts.map(String).join(' ')); originalError(...parts); };
window.addEventListener('error', (event) => window.__hostTest.errors.push('uncaught: ' + event.message));
window.addEventListener('unhandledrejection', (event) => window.__hostTest.errors.push('unhandled: ' + String(event.reason)));
document.addEventListener('securitypolicyviolation',
  (event) => window.__hostTest.violations.push(event.effectiveDirective + ' ' + event.blockedURI));
)JS";

// Gives the watcher to a web view as it is put into its window, which the shell does before it
// loads anything there.
gboolean watch_pages_of(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
  auto* widget = static_cast<GObject*>(g_value_get_object(&values[0]));
  // The signal also fires when a widget is taken out of its parent, which then is null; without
  // that check the script would be added again. Returning TRUE keeps the hook alive for later
  // widgets.
  if (!WEBKIT_IS_WEB_VIEW(widget) || !gtk_widget_get_parent(GTK_WIDGET(widget))) return TRUE;
  // Document start puts the watcher ahead of the page's own scripts, so errors of the first load
  // are caught. The null lists limit it to no particular addresses.
  WebKitUserScript* script = webkit_user_script_new(page_watcher, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(widget)), script);
  // The content manager keeps its own reference, so this one is given up.
  webkit_user_script_unref(script);
  return TRUE;
}

AppContext context_built_on_its_thread() {
  std::optional<AppContext> slot;
  // The join comes before the slot is read, so the two threads never touch it at once. If the
  // thread left it empty, value() throws.
  std::thread([&slot] { app_context_thread_main(slot, embedded_frontend_assets()); }).join();
  return std::move(slot).value();
}
}  // namespace

HostRun run_host(const std::function<void(webview_shell::Application&)>& probe) {
  webview_shell::testing::use_test_display();
  HostRun run;
  webview_shell::AppBuilder builder;
  builder.plugin(webview_shell::notification_plugin(std::make_shared<NoNotifier>()))
      .plugin(webview_shell::dialog_plugin())
      .plugin(webview_shell::updater_plugin(std::make_shared<NoUpdates>()))
      .plugin(webview_shell::process_plugin())
      .invoke_handler([](webview_shell::App&, webview_shell::Invoke& call) {
        // Returning false disowns the command, so an unknown one still ends in the shell's own
        // "not found" error.
        if (call.request.command != "app_config") return false;
        call.responder.resolve(app_config_reply);
        return true;
      });
  // The widget class holds the signal; it exists once referenced, even before GTK has started.
  const gpointer widget_class = g_type_class_ref(GTK_TYPE_WIDGET);
  const guint parent_set = g_signal_lookup("parent-set", GTK_TYPE_WIDGET);
  // An emission hook sees the signal from every widget, so the web view need not exist yet.
  const gulong watching = g_signal_add_emission_hook(parent_set, 0, &watch_pages_of, nullptr, nullptr);
  // Needed on both ways out, a failed build and a finished run; a hook left behind would add a
  // second watcher in the next run of the same process.
  const auto stop_watching = [&] {
    g_signal_remove_emission_hook(parent_set, watching);
    g_type_class_unref(widget_class);
  };
  // mkdtemp writes the final name over the X characters, so this must be a writable array. Each
  // run gets its own empty data directory.
  char pattern[] = "/tmp/quelt-host-test-XXXXXX";
  const std::filesystem::path data_dir = mkdtemp(pattern);
  auto app = build_application(builder, context_built_on_its_thread(), data_dir, {});
  if (!app) {
    stop_watching();
    run.error = app.error();
    return run;
  }
  struct Probe {
    webview_shell::Application* app;
    const std::function<void(webview_shell::Application&)>* probe;
  };
  // Lives on this stack frame, which outlasts its use because run() below returns only when the
  // application has ended.
  Probe state{app->get(), &probe};
  // Queued before run(), so it starts once the loop is turning and idle. The source is removed
  // after one call.
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto* s = static_cast<Probe*>(data);
        (*s->probe)(*s->app);
        s->app->exit(0);
        return G_SOURCE_REMOVE;
      },
      &state);
  guint watchdog = g_timeout_add_seconds(
      60,
      [](gpointer data) -> gboolean {
        static_cast<webview_shell::Application*>(data)->exit(124);
        return G_SOURCE_REMOVE;
      },
      app->get());
  auto code = (*app)->run();
  stop_watching();
  // A timer that has fired removes itself, and removing it again would make GLib complain. Exit
  // code 124 is the sign that it fired.
  if (!code || *code != 124) g_source_remove(watchdog);
  if (code) {
    run.exit_code = *code;
  } else {
    run.error = code.error();
  }
  std::filesystem::remove_all(data_dir);
  return run;
}

GtkWindow* main_gtk_window() {
  GtkWindow* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item; item = item->next) {
    // Leaves out popups and hidden windows. A visible dialog is a top-level too and the last match
    // wins, so this is to be called while no box is open. The result is borrowed, or null when
    // nothing matches.
    if (gtk_window_get_window_type(GTK_WINDOW(item->data)) == GTK_WINDOW_TOPLEVEL &&
        gtk_widget_get_visible(GTK_WIDGET(item->data))) {
      found = GTK_WINDOW(item->data);
    }
  }
  g_list_free(windows);
  return found;
}

WebKitWebView* main_web_view() {
  GtkWindow* window = main_gtk_window();
  GtkWidget* child = window ? gtk_bin_get_child(GTK_BIN(window)) : nullptr;
  return child && WEBKIT_IS_WEB_VIEW(child) ? WEBKIT_WEB_VIEW(child) : nullptr;
}

void spin(unsigned milliseconds) {
  // Widened before multiplying: the clock counts microseconds, and 5,000,000 ms times 1000 would
  // overflow 32 bits.
  const gint64 end = g_get_monotonic_time() + gint64{milliseconds} * 1000;
  while (g_get_monotonic_time() < end) {
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(5000);
  }
}

bool spin_until(const std::function<bool()>& condition, unsigned timeout_ms) {
  const gint64 end = g_get_monotonic_time() + gint64{timeout_ms} * 1000;
  // The condition is tested before the clock, so one that already holds succeeds even with a
  // timeout of 0. A slow condition can run past the deadline, as it is never interrupted.
  while (!condition()) {
    if (g_get_monotonic_time() >= end) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(5000);
  }
  return true;
}

std::string page_eval(WebKitWebView* view, const std::string& body) {
  struct Call {
    bool done = false;
    std::string result;
  } call;
  // The inner async function lets the body use both return and await. String() makes the result
  // text, so "return 1" gives "1" and a body without a return gives "undefined".
  const std::string wrapped = "try { return String(await (async () => {" + body +
                              "})()); } catch (e) { return 'error: ' + String(e && e.message || e); }";
  // The callback writes into a local variable; the loop below does not leave before it has run,
  // which keeps that pointer valid.
  webkit_web_view_call_async_javascript_function(
      view, wrapped.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* c = static_cast<Call*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (value) {
          gchar* text = jsc_value_to_string(value);
          c->result = text;
          g_free(text);
          g_object_unref(value);
        } else {
          // Failures of the call itself get the same prefix as errors thrown in the page, so
          // callers have one form to look for.
          c->result = std::string("error: ") + (error ? error->message : "no result");
          if (error) g_error_free(error);
        }
        c->done = true;
      },
      &call);
  while (!call.done) g_main_context_iteration(nullptr, TRUE);
  return call.result;
}

}  // namespace quelt::host::testing
