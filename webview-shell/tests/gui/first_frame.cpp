#include "first_frame.hpp"

namespace webview_shell::testing {

FirstFrame::FirstFrame() : widget_class_(g_type_class_ref(GTK_TYPE_WIDGET)) {
  // The widget class holds the signal; it exists once referenced, even before GTK has started.
  map_hook_ =
      g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, &FirstFrame::on_map, this, nullptr);
}

FirstFrame::~FirstFrame() {
  if (map_hook_) g_signal_remove_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), map_hook_);
  g_type_class_unref(widget_class_);
  if (window_) {
    g_signal_handlers_disconnect_by_data(window_, this);
    g_object_remove_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
  }
  if (clock_) {
    if (paint_handler_) g_signal_handler_disconnect(clock_, paint_handler_);
    g_object_unref(clock_);
  }
  if (pixels_) g_object_unref(pixels_);
}

gboolean FirstFrame::on_map(GSignalInvocationHint*, guint, const GValue* values, gpointer self) {
  auto* frame = static_cast<FirstFrame*>(self);
  auto* widget = static_cast<GObject*>(g_value_get_object(&values[0]));
  if (frame->window_ || !GTK_IS_WINDOW(widget) ||
      gtk_window_get_window_type(GTK_WINDOW(widget)) != GTK_WINDOW_TOPLEVEL) {
    return TRUE;
  }
  // Mapping follows realizing, so the window has its frame clock now, and has drawn nothing yet.
  frame->window_ = GTK_WIDGET(widget);
  g_object_add_weak_pointer(widget, reinterpret_cast<gpointer*>(&frame->window_));
  g_signal_connect_after(widget, "draw", G_CALLBACK(&FirstFrame::on_draw), frame);
  frame->clock_ = GDK_FRAME_CLOCK(g_object_ref(gtk_widget_get_frame_clock(frame->window_)));
  frame->paint_handler_ =
      g_signal_connect(frame->clock_, "after-paint", G_CALLBACK(&FirstFrame::on_after_paint), frame);
  frame->map_hook_ = 0;  // one window is followed: the hook goes
  return FALSE;
}

gboolean FirstFrame::on_draw(GtkWidget*, cairo_t*, gpointer self) {
  static_cast<FirstFrame*>(self)->drawn_ = true;
  return FALSE;
}

void FirstFrame::on_after_paint(GdkFrameClock*, gpointer self) {
  auto* frame = static_cast<FirstFrame*>(self);
  if (!frame->drawn_ || frame->pixels_ || !frame->window_) return;
  // The frame's drawing has been copied to the X window by now; reading it back goes through the
  // same connection, after that copy.
  GdkWindow* window = gtk_widget_get_window(frame->window_);
  frame->pixels_ =
      gdk_pixbuf_get_from_window(window, 0, 0, gdk_window_get_width(window), gdk_window_get_height(window));
  g_signal_handler_disconnect(frame->clock_, frame->paint_handler_);
  frame->paint_handler_ = 0;
}

void FirstFrame::save(const std::string& path) const {
  if (pixels_) gdk_pixbuf_save(pixels_, path.c_str(), "png", nullptr, nullptr);
}

int FirstFrame::pixels() const { return pixels_ ? gdk_pixbuf_get_width(pixels_) * gdk_pixbuf_get_height(pixels_) : 0; }

int FirstFrame::pixels_of(guchar red, guchar green, guchar blue) const {
  if (!pixels_) return 0;
  const int channels = gdk_pixbuf_get_n_channels(pixels_);
  const int stride = gdk_pixbuf_get_rowstride(pixels_);
  const guchar* bytes = gdk_pixbuf_get_pixels(pixels_);
  int matching = 0;
  for (int y = 0; y < gdk_pixbuf_get_height(pixels_); ++y) {
    for (int x = 0; x < gdk_pixbuf_get_width(pixels_); ++x) {
      const guchar* p = bytes + y * stride + x * channels;
      if (p[0] == red && p[1] == green && p[2] == blue) ++matching;
    }
  }
  return matching;
}

}  // namespace webview_shell::testing
