// The window renders: a screenshot of the X screen shows the page.

#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include "page_harness.hpp"

namespace webview_shell {
namespace {

constexpr const char* colour_page = R"HTML(<!doctype html><html><meta charset="utf-8">
<body style="margin:0;background:rgb(20,160,90)"><h1 style="color:white;font:40px sans-serif">Rendered</h1>
<script>
requestAnimationFrame(() => requestAnimationFrame(() => window.__QUELT_SHELL__.invoke('ready')));
</script></body></html>)HTML";

TEST(Window, ScreenshotShowsThePage) {
  AppBuilder builder;
  // Kept in the build folder for a look.
  const std::string shot = "webview-shell-window.png";
  int coloured = 0;
  int total = 0;
  auto config = testing::page_config({{"/index.html", colour_page}});
  auto run = testing::run_pages(builder, std::move(config), [&](App& app, Invoke& call) {
    if (call.request.command != "ready") return false;
    call.responder.resolve("null");
    struct Shot {
      App* app;
      const std::string* path;
      int* coloured;
      int* total;
    };
    // A moment for the compositor to put the frame on screen.
    g_timeout_add(
        500,
        [](gpointer data) -> gboolean {
          auto* s = static_cast<Shot*>(data);
          GdkWindow* root = gdk_get_default_root_window();
          GdkPixbuf* pixels =
              gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
          if (pixels) {
            gdk_pixbuf_save(pixels, s->path->c_str(), "png", nullptr, nullptr);
            const int channels = gdk_pixbuf_get_n_channels(pixels);
            const int stride = gdk_pixbuf_get_rowstride(pixels);
            const guchar* data_bytes = gdk_pixbuf_get_pixels(pixels);
            for (int y = 0; y < gdk_pixbuf_get_height(pixels); ++y) {
              for (int x = 0; x < gdk_pixbuf_get_width(pixels); ++x) {
                const guchar* p = data_bytes + y * stride + x * channels;
                ++*s->total;
                if (p[0] == 20 && p[1] == 160 && p[2] == 90) ++*s->coloured;
              }
            }
            g_object_unref(pixels);
          }
          s->app->exit(0);
          delete s;
          return G_SOURCE_REMOVE;
        },
        new Shot{&app, &shot, &coloured, &total});
    return true;
  });
  ASSERT_EQ(run.exit_code, 0) << run.error;
  ASSERT_GT(total, 0);
  // The 640 x 480 window, less its frame and the heading, is the page's colour.
  EXPECT_GT(coloured, 200 * 1000) << "screenshot at " << shot;
  RecordProperty("screenshot", shot);
}

}  // namespace
}  // namespace webview_shell
