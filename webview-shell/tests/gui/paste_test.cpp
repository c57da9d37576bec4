// Ctrl+V with a picture on the clipboard: the page's focused field gets a paste event that
// carries the picture as a PNG file, as a browser's paste does; with text on the clipboard the
// web view's own paste puts the text in. The clipboard is the display's, set as any program does.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "page_harness.hpp"

namespace webview_shell {
namespace {

// The page asks for a clipboard ("picture" or "text") and a Ctrl+V, and reports what the
// paste gave its field.
constexpr const char* paste_page = R"HTML(<!doctype html><html><meta charset="utf-8"><body>
<textarea></textarea><script>
const shell = window.__QUELT_SHELL__;
const field = document.querySelector('textarea');
const pasted = () => new Promise((done) => field.addEventListener('paste', async (event) => {
  const files = [...event.clipboardData.files];
  if (files.length) event.preventDefault();
  const bytes = files.length ? [...new Uint8Array(await files[0].arrayBuffer()).slice(0, 8)] : [];
  done({ files: files.map((file) => [file.name, file.type, file.size]), bytes });
}, { once: true }));
const typed = () => new Promise((done) => field.addEventListener('input', () => done(field.value), { once: true }));
window.addEventListener('load', async () => {
  field.focus();
  const picture = pasted();
  await shell.invoke('paste', { with: 'picture' });
  const seen = { picture: await picture, field: field.value };
  const text = typed();
  await shell.invoke('paste', { with: 'text' });
  seen.text = await text;
  shell.invoke('report', seen);
});
</script></body></html>)HTML";

// A 1×1 PNG.
const unsigned char png[] = {
    137, 80, 78, 71, 13, 10, 26, 10, 0, 0, 0, 13, 73, 72, 68, 82, 0, 0, 0, 1, 0, 0, 0, 1, 8, 6, 0, 0, 0, 31, 21,
    196, 137, 0, 0, 0, 13, 73, 68, 65, 84, 120, 156, 99, 248, 207, 192, 240, 31, 0, 5, 0, 1, 255, 137, 153, 61,
    29, 0, 0, 0, 0, 73, 69, 78, 68, 174, 66, 96, 130};

void offer_picture(GtkClipboard* clipboard) {
  static const GtkTargetEntry targets[] = {{const_cast<gchar*>("image/png"), 0, 0}};
  gtk_clipboard_set_with_data(
      clipboard, targets, 1,
      [](GtkClipboard*, GtkSelectionData* data, guint, gpointer) {
        gtk_selection_data_set(data, gdk_atom_intern_static_string("image/png"), 8,
                               png, static_cast<gint>(sizeof png));
      },
      nullptr, nullptr);
}

// Ctrl+V as the keyboard gives it to the window that holds the focus.
void press_ctrl_v(GtkWidget* window) {
  GdkDisplay* display = gtk_widget_get_display(window);
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), GDK_KEY_v, &keys, &count);
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.state = GDK_CONTROL_MASK;
    event->key.keyval = GDK_KEY_v;
    event->key.hardware_keycode = count > 0 ? static_cast<guint16>(keys[0].keycode) : 0;
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
  g_free(keys);
}

GtkWidget* web_view_window() {
  GtkWidget* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item; item = item->next) {
    GtkWidget* child = GTK_IS_BIN(item->data) ? gtk_bin_get_child(GTK_BIN(item->data)) : nullptr;
    if (child && WEBKIT_IS_WEB_VIEW(child)) found = GTK_WIDGET(item->data);
  }
  g_list_free(windows);
  return found;
}

TEST(Window, PastesAPictureFromTheClipboardIntoThePageAsAFile) {
  AppBuilder builder;
  auto run = testing::run_pages(builder, testing::page_config({{"/index.html", paste_page}}), [](App&, Invoke& call) {
    if (call.request.command != "paste") return false;
    GtkWidget* window = web_view_window();
    GtkClipboard* clipboard = gtk_widget_get_clipboard(window, GDK_SELECTION_CLIPBOARD);
    if (nlohmann::json::parse(call.request.args_json)["with"] == "picture") {
      offer_picture(clipboard);
    } else {
      gtk_clipboard_set_text(clipboard, "привет", -1);
    }
    gtk_widget_grab_focus(gtk_bin_get_child(GTK_BIN(window)));
    press_ctrl_v(window);
    call.responder.resolve("null");
    return true;
  });
  ASSERT_EQ(run.exit_code, 0) << run.error;
  EXPECT_EQ(nlohmann::json::parse(run.report), nlohmann::json::parse(R"({
    "picture": {"files": [["image.png", "image/png", 70]], "bytes": [137, 80, 78, 71, 13, 10, 26, 10]},
    "field": "", "text": "привет"})"));
}

}  // namespace
}  // namespace webview_shell
