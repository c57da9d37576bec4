#pragma once

// The first frame a window puts on the X screen, for tests of what shows before the page has
// painted. Made before the application is built: it then follows the first top-level window to
// be shown and reads its pixels back from the X server right after the frame that first drew it,
// before any later frame can paint over them. Main thread only.

#include <gtk/gtk.h>

#include <string>

namespace webview_shell::testing {

class FirstFrame {
 public:
  FirstFrame();
  ~FirstFrame();
  FirstFrame(const FirstFrame&) = delete;
  FirstFrame& operator=(const FirstFrame&) = delete;

  // Whether the first frame was caught, and how many of its pixels are of the colour.
  bool caught() const { return pixels_ != nullptr; }
  int pixels() const;
  int pixels_of(guchar red, guchar green, guchar blue) const;
  // Keeps it as a PNG, for a look.
  void save(const std::string& path) const;

 private:
  static gboolean on_map(GSignalInvocationHint*, guint count, const GValue* values, gpointer self);
  static gboolean on_draw(GtkWidget*, cairo_t*, gpointer self);
  static void on_after_paint(GdkFrameClock*, gpointer self);

  gpointer widget_class_;
  gulong map_hook_ = 0;
  GtkWidget* window_ = nullptr;  // weak: the application owns it
  GdkFrameClock* clock_ = nullptr;
  gulong paint_handler_ = 0;
  bool drawn_ = false;
  GdkPixbuf* pixels_ = nullptr;
};

}  // namespace webview_shell::testing
