// The toolkit shows no tooltip of its own for a titled element under the pointer: its tooltips
// are placed against the screen, not the window, and outlive their element; pages draw theirs.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "page_harness.hpp"

namespace webview_shell {
namespace {

// The page asks for the pointer over its titled button and reports what the web view answered.
constexpr const char* tooltip_page = R"HTML(<!doctype html><html><meta charset="utf-8"><body style="margin:0">
<button title="Закрыть тред" style="position:absolute;left:40px;top:30px;width:80px;height:40px">✕</button><script>
const shell = window.__QUELT_SHELL__;
window.addEventListener('load', async () => {
  const box = document.querySelector('button').getBoundingClientRect();
  const seen = await shell.invoke('hover', { x: box.left + box.width / 2, y: box.top + box.height / 2 });
  shell.invoke('report', seen);
});
</script></body></html>)HTML";

WebKitWebView* web_view() {
  WebKitWebView* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item; item = item->next) {
    GtkWidget* child = GTK_IS_BIN(item->data) ? gtk_bin_get_child(GTK_BIN(item->data)) : nullptr;
    if (child && WEBKIT_IS_WEB_VIEW(child)) found = WEBKIT_WEB_VIEW(child);
  }
  g_list_free(windows);
  return found;
}

// The pointer moving onto (x, y) of the view, as the X server reports it to the view's window.
void move_pointer(GtkWidget* view, double x, double y) {
  GdkWindow* window = gtk_widget_get_window(view);
  GdkEvent* event = gdk_event_new(GDK_MOTION_NOTIFY);
  event->motion.window = GDK_WINDOW(g_object_ref(window));
  event->motion.send_event = TRUE;
  event->motion.time = GDK_CURRENT_TIME;
  event->motion.x = x;
  event->motion.y = y;
  gint origin_x = 0, origin_y = 0;
  gdk_window_get_origin(window, &origin_x, &origin_y);
  event->motion.x_root = origin_x + x;
  event->motion.y_root = origin_y + y;
  gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(view))));
  gtk_main_do_event(event);
  gdk_event_free(event);
}

// The first change of the web view's tooltip flag after the pointer came: it changes once the
// web view has met the title under the pointer.
struct TooltipWatch {
  InvokeResponder responder;
  gulong id = 0;
};

TEST(Window, ShowsNoToolkitTooltipForATitledElement) {
  AppBuilder builder;
  auto run = testing::run_pages(builder, testing::page_config({{"/index.html", tooltip_page}}), [](App&, Invoke& call) {
    if (call.request.command != "hover") return false;
    WebKitWebView* view = web_view();
    auto* watch = new TooltipWatch{std::move(call.responder)};
    watch->id = g_signal_connect_data(
        view, "notify::has-tooltip",
        G_CALLBACK(+[](GtkWidget* widget, GParamSpec*, TooltipWatch* self) {
          self->responder.resolve(nlohmann::json{{"has_tooltip", gtk_widget_get_has_tooltip(widget) != FALSE}}.dump());
          g_signal_handler_disconnect(widget, self->id);
        }),
        watch, [](gpointer data, GClosure*) { delete static_cast<TooltipWatch*>(data); }, G_CONNECT_DEFAULT);
    const auto at = nlohmann::json::parse(call.request.args_json);
    move_pointer(GTK_WIDGET(view), at["x"].get<double>(), at["y"].get<double>());
    return true;
  });
  ASSERT_EQ(run.exit_code, 0) << run.error;
  EXPECT_EQ(nlohmann::json::parse(run.report), nlohmann::json::parse(R"({"has_tooltip": false})"));
}

}  // namespace
}  // namespace webview_shell
