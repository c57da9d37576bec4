// The window renders: a screenshot of the X screen shows the page, the background the window
// was given where the page paints none (from the first frame the window draws on), and colour
// emoji.

#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <functional>

#include "first_frame.hpp"
#include "page_harness.hpp"

namespace webview_shell {
namespace {

using PixelTest = std::function<bool(const guchar* rgb)>;

struct ScreenCount {
  int matching = 0;
  int total = 0;
};

// Runs a page that calls "ready" once it has painted, then counts the pixels of the X screen
// that pass the test; the screenshot is kept in the build folder for a look.
ScreenCount count_on_screen(AppConfig config, const std::string& shot, PixelTest test) {
  AppBuilder builder;
  ScreenCount count;
  auto run = testing::run_pages(builder, std::move(config), [&](App& app, Invoke& call) {
    if (call.request.command != "ready") return false;
    call.responder.resolve("null");
    struct Shot {
      App* app;
      const std::string* path;
      PixelTest* test;
      ScreenCount* count;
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
                ++s->count->total;
                if ((*s->test)(data_bytes + y * stride + x * channels)) ++s->count->matching;
              }
            }
            g_object_unref(pixels);
          }
          s->app->exit(0);
          delete s;
          return G_SOURCE_REMOVE;
        },
        new Shot{&app, &shot, &test, &count});
    return true;
  });
  EXPECT_EQ(run.exit_code, 0) << run.error;
  return count;
}

PixelTest is_colour(guchar red, guchar green, guchar blue) {
  return [=](const guchar* p) { return p[0] == red && p[1] == green && p[2] == blue; };
}

constexpr const char* ready_script = R"HTML(<script>
requestAnimationFrame(() => requestAnimationFrame(() => window.__QUELT_SHELL__.invoke('ready')));
</script>)HTML";

TEST(Window, ScreenshotShowsThePage) {
  const std::string page = std::string(R"HTML(<!doctype html><html><meta charset="utf-8">
<body style="margin:0;background:rgb(20,160,90)"><h1 style="color:white;font:40px sans-serif">Rendered</h1>)HTML") +
                           ready_script + "</body></html>";
  const std::string shot = "webview-shell-window.png";
  auto count = count_on_screen(testing::page_config({{"/index.html", page}}), shot, is_colour(20, 160, 90));
  ASSERT_GT(count.total, 0);
  // The 640 x 480 window, less its frame and the heading, is the page's colour.
  EXPECT_GT(count.matching, 200 * 1000) << "screenshot at " << shot;
  RecordProperty("screenshot", shot);
}

TEST(Window, ShowsItsBackgroundWhereThePageHasNone) {
  const std::string page = std::string("<!doctype html><html><meta charset=\"utf-8\"><body>") + ready_script + "</body></html>";
  auto config = testing::page_config({{"/index.html", page}});
  config.windows[0].background = Rgb{15, 19, 24};
  const std::string shot = "webview-shell-background.png";
  const std::string first_shot = "webview-shell-background-first-frame.png";
  testing::FirstFrame first;
  auto count = count_on_screen(std::move(config), shot, is_colour(15, 19, 24));
  EXPECT_GT(count.matching, 250 * 1000) << "screenshot at " << shot;
  // Before the page has painted: the window's own first frame, not white.
  ASSERT_TRUE(first.caught()) << "the window drew no frame";
  first.save(first_shot);
  EXPECT_EQ(first.pixels_of(15, 19, 24), first.pixels()) << "first frame at " << first_shot;
}

TEST(Window, DrawsEmojiInColour) {
  const std::string page = std::string(R"HTML(<!doctype html><html><meta charset="utf-8">
<body style="margin:0;background:#fff"><div style="font:160px sans-serif">👍🎉</div>)HTML") +
                           ready_script + "</body></html>";
  const std::string shot = "webview-shell-emoji.png";
  // The thumb's yellow and the party popper's: far from any grey an empty box is drawn in.
  auto count = count_on_screen(testing::page_config({{"/index.html", page}}), shot, [](const guchar* p) {
    return p[0] > 200 && p[1] > 120 && p[2] < 90;
  });
  EXPECT_GT(count.matching, 2000) << "screenshot at " << shot;
}

}  // namespace
}  // namespace webview_shell
