#include "image_paste.hpp"

#include <cstddef>

#include "glib_string.hpp"

namespace webview_shell {

namespace {
// What a picture on the clipboard may weigh to be handed over (base64 of it crosses into the page).
constexpr std::size_t max_image_bytes = 32u << 20;

constexpr const char* png_target = "image/png";

// Runs in the page: the focused element gets the picture as a browser's paste gives it.
// Answers whether the page took it (cancelled the event).
constexpr const char* dispatch_paste = R"JS(
const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
const transfer = new DataTransfer();
transfer.items.add(new File([bytes], 'image.png', { type }));
const target = document.activeElement || document.body;
const event = new ClipboardEvent('paste', { clipboardData: transfer, bubbles: true, cancelable: true, composed: true });
return !target.dispatchEvent(event);
)JS";

bool is_paste_key(const GdkEventKey& key) {
  const guint mods = key.state & static_cast<guint>(gtk_accelerator_get_default_mod_mask());
  // The key's meaning in the first layout, so that Ctrl+V is Ctrl+V under a Cyrillic one too.
  guint keyval = key.keyval;
  gdk_keymap_translate_keyboard_state(gdk_keymap_get_for_display(gdk_display_get_default()), key.hardware_keycode,
                                      GdkModifierType(0), 0, &keyval, nullptr, nullptr, nullptr);
  if (mods == GDK_CONTROL_MASK && (keyval == GDK_KEY_v || keyval == GDK_KEY_V)) return true;
  return mods == GDK_SHIFT_MASK && (key.keyval == GDK_KEY_Insert || key.keyval == GDK_KEY_KP_Insert);
}

// What an answer of the clipboard or the page comes back to, if it is still there.
using Pending = std::weak_ptr<ImagePaste>;
}  // namespace

ImagePaste::ImagePaste(WebKitWebView* view) : view_(view) {}

bool ImagePaste::on_key(const GdkEventKey& key) {
  if (!view_ || !is_paste_key(key)) return false;
  GtkClipboard* clipboard = gtk_widget_get_clipboard(GTK_WIDGET(view_), GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_request_targets(
      clipboard,
      [](GtkClipboard*, GdkAtom* targets, gint count, gpointer data) {
        std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
        if (auto alive = pending->lock()) alive->on_targets(targets, count);
      },
      new Pending(weak_from_this()));
  return true;
}

void ImagePaste::on_targets(GdkAtom* targets, gint count) {
  if (!view_) return;
  const GdkAtom png = gdk_atom_intern_static_string(png_target);
  bool offered = false;
  for (gint i = 0; i < count; ++i) offered = offered || targets[i] == png;
  if (!offered) return native_paste();
  gtk_clipboard_request_contents(
      gtk_widget_get_clipboard(GTK_WIDGET(view_), GDK_SELECTION_CLIPBOARD), png,
      [](GtkClipboard*, GtkSelectionData* selection, gpointer data) {
        std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
        if (auto alive = pending->lock()) alive->on_image(selection);
      },
      new Pending(weak_from_this()));
}

void ImagePaste::on_image(GtkSelectionData* selection) {
  if (!view_) return;
  const gint length = selection ? gtk_selection_data_get_length(selection) : -1;
  if (length <= 0 || static_cast<std::size_t>(length) > max_image_bytes) return native_paste();
  GlibString base64(g_base64_encode(gtk_selection_data_get_data(selection), static_cast<gsize>(length)));
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&builder, "{sv}", "data", g_variant_new_string(base64.get()));
  g_variant_builder_add(&builder, "{sv}", "type", g_variant_new_string(png_target));
  GVariant* arguments = g_variant_ref_sink(g_variant_builder_end(&builder));
  webkit_web_view_call_async_javascript_function(
      view_, dispatch_paste, -1, arguments, nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
        const bool taken = value && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
        if (value) g_object_unref(value);
        if (error) g_error_free(error);
        auto alive = pending->lock();
        if (alive && !taken) alive->native_paste();
      },
      new Pending(weak_from_this()));
  g_variant_unref(arguments);
}

void ImagePaste::native_paste() {
  if (view_) webkit_web_view_execute_editing_command(view_, WEBKIT_EDITING_COMMAND_PASTE);
}

}  // namespace webview_shell
