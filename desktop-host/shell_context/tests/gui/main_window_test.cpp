// The program's window on a real X server: its size and limits, its icon, and the embedded
// front end booting under the content-security policy; the serving rule and the permission
// texts as the page meets them.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <quelt/host/content_policy.hpp>
#include <quelt/host/frontend_assets.hpp>

#include "first_frame.hpp"
#include "test_host.hpp"

namespace quelt::host {
namespace {

using testing::main_gtk_window;
using testing::main_web_view;
using testing::page_eval;
using testing::run_host;
using testing::spin;
using testing::spin_until;

// Waits for the start screen; gives whether it showed.
bool start_screen_rendered(WebKitWebView* view) {
  // While there is no heading the script gives an empty string, and a script failure gives an
  // "error: ..." text; neither matches, so the poll goes on for up to 20 seconds. Each page_eval
  // turns the main loop itself, which lets the page load between two looks.
  return spin_until(
      [view] { return page_eval(view, "return document.querySelector('h1')?.textContent ?? ''") == "Вход в Quelt"; },
      20000);
}

// Filled inside the probe and compared after the run is over. The defaults are values that the
// checks reject, so a finding the probe never reached fails its own check.
struct WindowFindings {
  int windows = 0;
  std::string title;
  int width = 0, height = 0;
  int shrunk_width = 0, shrunk_height = 0;
  int grown_width = 0, grown_height = 0;
  bool resizable = false, decorated = false, deletable = false;
  int icon_size = 0;
  bool labelled_main = false;
  std::string uri;
  bool rendered = false;
  std::string page;  // JSON from the page
};

TEST(MainWindow, OpensAtItsSizeWithItsLimitsAndBootsTheEmbeddedFrontEnd) {
  WindowFindings found;
  auto run = run_host([&found](webview_shell::Application& app) {
    GtkWindow* window = nullptr;
    // The condition stores the window as it tests for it. A failed ASSERT here leaves only the
    // probe; run_host then ends the application normally, so the exit code alone does not tell
    // that the probe stopped early.
    ASSERT_TRUE(spin_until([&window] { return (window = main_gtk_window()) != nullptr; }, 10000));
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item; item = item->next) {
      // Counts visible top-levels of every kind, popups included, so a stray second window of the
      // program would make the count 2.
      if (gtk_widget_get_visible(GTK_WIDGET(item->data))) ++found.windows;
    }
    // Frees only the list; the windows in it belong to GTK.
    g_list_free(toplevels);
    found.labelled_main = app.window("main") != nullptr;
    found.title = gtk_window_get_title(window);
    // The window's real size arrives in events that the main loop has to handle, so the loop runs
    // a little before the size is read.
    spin(300);
    gtk_window_get_size(window, &found.width, &found.height);
    found.resizable = gtk_window_get_resizable(window);
    found.decorated = gtk_window_get_decorated(window);
    found.deletable = gtk_window_get_deletable(window);
    // The window's own icon comes first, then the default one set for all windows. With neither,
    // the size stays 0. The default list is a copy whose container must be freed, while the
    // pictures in it are borrowed.
    if (GdkPixbuf* icon = gtk_window_get_icon(window)) {
      found.icon_size = gdk_pixbuf_get_width(icon);
    } else if (GList* icons = gtk_window_get_default_icon_list()) {
      found.icon_size = gdk_pixbuf_get_width(GDK_PIXBUF(icons->data));
      g_list_free(icons);
    }

    WebKitWebView* view = main_web_view();
    ASSERT_NE(view, nullptr);
    found.rendered = start_screen_rendered(view);
    ASSERT_TRUE(found.rendered) << "the start screen did not render";
    found.uri = webkit_web_view_get_uri(view);
    spin(500);  // late errors of the start
    // The early return keeps the later lines from reading a watcher that is not there. "before"
    // copies the arrays, because the watcher goes on pushing into the same ones and the refusal
    // provoked here would otherwise appear in it too. Violation events come asynchronously, hence
    // the 200 ms wait before "after" is read. All this runs before the window is resized, so
    // "inner" belongs to the opening size.
    found.page = page_eval(view, R"JS(
      // What the page met from its cold start on, in the one document it has had.
      const load = performance.getEntriesByType('navigation')[0]?.type ?? 'none';
      if (!window.__hostTest) return JSON.stringify({ load, watched: false });
      const before = { errors: [...window.__hostTest.errors], violations: [...window.__hostTest.violations] };
      // An inline script the build did not hash is refused, and the refusal is seen.
      const script = document.createElement('script');
      script.textContent = 'window.__notHashed = true;';
      document.head.appendChild(script);
      await new Promise((resolve) => setTimeout(resolve, 200));
      const policy = (await fetch('/')).headers.get('content-security-policy');
      return JSON.stringify({ load, watched: true, before, after: window.__hostTest.violations,
                              ran: window.__notHashed === true, policy, inner: [innerWidth, innerHeight] });
    )JS");

    // Smaller than the minimum is refused; larger has no bound.
    gtk_window_resize(window, 100, 100);
    // A resize is only a request to the window system, so the loop runs before the result is read.
    // Asking for 100 by 100 ends at the minimum, 380 by 480.
    spin(500);
    gtk_window_get_size(window, &found.shrunk_width, &found.shrunk_height);
    gtk_window_resize(window, 1270, 1000);
    spin(500);
    gtk_window_get_size(window, &found.grown_width, &found.grown_height);
  });
  ASSERT_EQ(run.exit_code, 0) << run.error;

  EXPECT_EQ(found.windows, 1);
  EXPECT_TRUE(found.labelled_main);
  EXPECT_EQ(found.title, "Quelt");
  EXPECT_EQ(found.width, 1180);
  EXPECT_EQ(found.height, 760);
  EXPECT_EQ(found.shrunk_width, 380);
  EXPECT_EQ(found.shrunk_height, 480);
  EXPECT_EQ(found.grown_width, 1270);
  EXPECT_EQ(found.grown_height, 1000);
  EXPECT_TRUE(found.resizable);
  EXPECT_TRUE(found.decorated);
  EXPECT_TRUE(found.deletable);
  EXPECT_EQ(found.icon_size, 32);
  // The host page is loaded as the origin's root.
  EXPECT_EQ(found.uri, "quelt://localhost/");
  EXPECT_TRUE(found.rendered) << "the start screen did not render";

  // Parsing with exceptions off gives a discarded value for bad text, so an "error: ..." answer
  // from page_eval fails the next check with its message shown instead of throwing.
  const auto page = nlohmann::json::parse(found.page, nullptr, false);
  ASSERT_FALSE(page.is_discarded()) << found.page;
  EXPECT_EQ(page["load"], "navigate") << "the page looked at is the first load, not a reload";
  // Has to stop the test when false: the object then lacks "before", "after" and the other keys
  // read below, and reading a missing key of a const json object is undefined.
  ASSERT_TRUE(page["watched"].get<bool>()) << "the page was not watched from its start";
  EXPECT_EQ(page["before"]["errors"], nlohmann::json::array()) << found.page;
  EXPECT_EQ(page["before"]["violations"], nlohmann::json::array()) << found.page;
  EXPECT_FALSE(page["ran"].get<bool>());
  // Refused by each policy in force: the header's, and the host page's own meta policy.
  ASSERT_FALSE(page["after"].empty()) << found.page;
  // The text is the watcher's format, the effective directive, a space and the blocked URI, which
  // is "inline" for a script without a source.
  for (const auto& violation : page["after"]) EXPECT_EQ(violation, "script-src-elem inline") << found.page;
  // No scheme is served on the loopback entry point here, so the policy names none.
  EXPECT_EQ(page["policy"], content_security_policy(embedded_frontend_assets(), ""));
  // The page's viewport equals the window's content size, so the web view fills the window and
  // nothing else takes room in it.
  EXPECT_EQ(page["inner"], nlohmann::json::parse("[1180, 760]"));
}

TEST(MainWindow, PagesGetTheHostPageForClientRoutesAndThePermissionTexts) {
  std::string findings;
  auto run = run_host([&findings](webview_shell::Application&) {
    WebKitWebView* view = nullptr;
    ASSERT_TRUE(spin_until([&view] { return (view = main_web_view()) != nullptr; }, 10000));
    ASSERT_TRUE(start_screen_rendered(view));
    // "outcome" turns a rejected call into an object with an "error" key, so one refused command
    // does not end the script before the others are tried. "served" tells the host page by its
    // title, which separates a client route answered with that page from a file answered with its
    // own content.
    findings = page_eval(view, R"JS(
      const shell = window.__QUELT_SHELL__;
      const outcome = (promise) => promise.then((value) => ({ value }), (error) => ({ error: String(error) }));
      const served = async (path) => {
        const reply = await fetch(path);
        const text = await reply.text();
        return { status: reply.status, type: reply.headers.get('content-type'), host: text.includes('<title>Quelt</title>') };
      };
      return JSON.stringify({
        root: await served('/'),
        route: await served('/channels/42'),
        nested: await served('/w/1/c/2/'),
        version: { ...(await served('/version.json')), json: await (await fetch('/version.json')).json() },
        own: await outcome(shell.invoke('app_config', {})),
        granted: await outcome(shell.invoke('plugin:notification|is_permission_granted', {})),
        exit: await outcome(shell.invoke('plugin:process|exit', { code: 3 })),
        dialog: await outcome(shell.invoke('plugin:dialog|open', {})),
        setTitle: await outcome(shell.invoke('plugin:window|set_title', { value: 'x' })),
        title: await outcome(shell.invoke('plugin:window|title', {})),
        unknown: await outcome(shell.invoke('no_such_command', {}))
      });
    )JS");
  });
  ASSERT_EQ(run.exit_code, 0) << run.error;
  const auto found = nlohmann::json::parse(findings, nullptr, false);
  ASSERT_FALSE(found.is_discarded()) << findings;
  // Paths with no file behind them, with or without a trailing slash, get the host page with
  // status 200, just as the root does.
  for (const char* page : {"root", "route", "nested"}) {
    EXPECT_EQ(found[page], nlohmann::json::parse(R"({"status": 200, "type": "text/html", "host": true})")) << page;
  }
  EXPECT_EQ(found["version"]["type"], "application/json");
  EXPECT_EQ(found["version"]["json"]["version"], "0.2.0");
  // Answered by the handler that run_host installs. It resolves with JSON text, and the page
  // receives it as an object whose fields can be read.
  EXPECT_EQ(found["own"]["value"]["version"], "0.2.0");
  // Only the fact that the call was allowed is checked, not whether the permission is granted.
  EXPECT_TRUE(found["granted"].contains("value")) << findings;
  // Two kinds of failure are told apart: a command that the permissions refuse is "not allowed by
  // ACL", even though run_host registers the process and dialog plugins, while others are "not
  // found". Pages may depend on these exact texts.
  EXPECT_EQ(found["exit"]["error"], "Command plugin:process|exit not allowed by ACL");
  EXPECT_EQ(found["dialog"]["error"], "Command plugin:dialog|open not allowed by ACL");
  EXPECT_EQ(found["setTitle"]["error"], "Command plugin:window|set_title not allowed by ACL");
  EXPECT_EQ(found["title"]["error"], "Command plugin:window|title not found");
  EXPECT_EQ(found["unknown"]["error"], "Command no_such_command not found");
}

// The window and its web view wear the dark theme's background from the start: the first
// frame the window draws, before the page has painted anything, is that colour; the page's
// confirm() comes in the program's own box, labelled in the program's language, and the
// toolkit's own parts follow the page's theme there and back.
TEST(MainWindow, StartsOnThePageBackgroundAndAsksInItsOwnBoxes) {
  // Copied out while a box is open, since its widgets cannot be relied on once it has been
  // answered.
  struct Box {
    std::string title, ok, cancel;
    bool modal = false, over_main = false;
  };
  std::string background;
  std::string answers;
  std::vector<Box> boxes;
  // Made before run_host, because the first frame is drawn during the run and cannot be caught
  // afterwards.
  webview_shell::testing::FirstFrame first;
  std::vector<bool> themes;
  auto run = run_host([&](webview_shell::Application&) {
    WebKitWebView* view = nullptr;
    ASSERT_TRUE(spin_until([&view] { return (view = main_web_view()) != nullptr; }, 10000));
    GdkRGBA rgba{};
    webkit_web_view_get_background_color(view, &rgba);
    // The channels run from 0 to 1. Rounding matters: 15/255 is not exact in binary, and cutting
    // off the product could give 14.
    background = std::to_string(std::lround(rgba.red * 255)) + "," + std::to_string(std::lround(rgba.green * 255)) +
                 "," + std::to_string(std::lround(rgba.blue * 255)) + "," + std::to_string(std::lround(rgba.alpha * 255));
    ASSERT_TRUE(start_screen_rendered(view));
    const auto toolkit_dark = [] {
      // The property writes a gboolean, which is an int; a bool here would be too small for it.
      gboolean dark = FALSE;
      g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
      return dark != FALSE;
    };
    // Without the attribute the page is dark. The first round checks the start, the second the
    // change to light, and the third the way back. Each entry records whether the toolkit followed
    // within 10 seconds, so three times true is the expected result.
    for (const bool light : {false, true, false}) {
      page_eval(view, light ? "document.documentElement.setAttribute('data-theme', 'light'); return '';"
                            : "document.documentElement.removeAttribute('data-theme'); return '';");
      themes.push_back(spin_until([&] { return toolkit_dark() == !light; }, 10000));
    }

    // Answers the first box with OK, the second with Cancel.
    struct Answering {
      std::vector<Box>* boxes;
      GtkWindow* main;
    } answering{&boxes, main_gtk_window()};
    // confirm() holds up the page's script until its box is answered, so the answer must come from
    // the main loop that page_eval turns. The timer therefore has to be in place before the script
    // starts. Its callback is a plain function pointer and cannot capture, so its state goes
    // through the data pointer.
    const guint poll = g_timeout_add(
        100,
        [](gpointer data) -> gboolean {
          auto* a = static_cast<Answering*>(data);
          GtkDialog* open = nullptr;
          GList* windows = gtk_window_list_toplevels();
          for (GList* item = windows; item; item = item->next) {
            if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data))) open = GTK_DIALOG(item->data);
          }
          g_list_free(windows);
          if (!open) return G_SOURCE_CONTINUE;
          auto label = [open](gint response) {
            GtkWidget* button = gtk_dialog_get_widget_for_response(open, response);
            // A missing button gives an empty label, which fails the comparison later instead of
            // crashing inside the callback.
            return std::string(button ? gtk_button_get_label(GTK_BUTTON(button)) : "");
          };
          a->boxes->push_back({gtk_window_get_title(GTK_WINDOW(open)), label(GTK_RESPONSE_OK), label(GTK_RESPONSE_CANCEL),
                               gtk_window_get_modal(GTK_WINDOW(open)) != FALSE,
                               gtk_window_get_transient_for(GTK_WINDOW(open)) == a->main});
          // The box has just been recorded, so a size of 1 means the first one: it gets OK and
          // confirm() gives true. The second gets Cancel and gives false.
          gtk_dialog_response(open, a->boxes->size() == 1 ? GTK_RESPONSE_OK : GTK_RESPONSE_CANCEL);
          return G_SOURCE_CONTINUE;
        },
        &answering);
    answers = page_eval(view, "return JSON.stringify([confirm('Удалить сообщение?'), confirm('Удалить сообщение?')]);");
    // The timer points at a local variable, so it must be gone before the probe returns. Its
    // callback always asks to continue, so the source still exists here.
    g_source_remove(poll);
  });
  ASSERT_EQ(run.exit_code, 0) << run.error;
  EXPECT_EQ(background, "15,19,24,255");
  ASSERT_TRUE(first.caught()) << "the window drew no frame";
  const std::string first_shot = "main-window-first-frame.png";
  // Saved before the colours are compared, so that the picture named in the failure message
  // exists.
  first.save(first_shot);
  // Every pixel must have the background colour; a single one of another colour makes the counts
  // differ.
  EXPECT_EQ(first.pixels_of(15, 19, 24), first.pixels()) << "first frame at " << first_shot;
  EXPECT_EQ(answers, "[true,false]");
  EXPECT_EQ(themes, (std::vector<bool>{true, true, true})) << "dark, light and dark again";
  // Stops the test if a box was missed, and also if one was recorded twice.
  ASSERT_EQ(boxes.size(), 2u);
  for (const Box& box : boxes) {
    EXPECT_EQ(box.title, "Quelt");
    EXPECT_EQ(box.ok, "ОК");
    EXPECT_EQ(box.cancel, "Отмена");
    EXPECT_TRUE(box.modal);
    EXPECT_TRUE(box.over_main);
  }
}

}  // namespace
}  // namespace quelt::host
