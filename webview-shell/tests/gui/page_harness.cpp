/*
 * Builds and runs one application on GTK's main loop until something gives it an exit code: 0 from
 * the page's report, 124 from a timer on the same loop. The display is chosen before the build,
 * because GTK reads DISPLAY when it opens its connection.
 */
#include "page_harness.hpp"

#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace webview_shell::testing {

void use_test_display() {
  const char* file = std::getenv("WEBVIEW_SHELL_TEST_DISPLAY_FILE");
  if (!file) return;
  std::ifstream in(file);
  std::string number;
  in >> number;
  // The file holds the bare number, so 99 becomes ":99". Without the variable or a number in the
  // file, DISPLAY stays as it was.
  if (!number.empty()) setenv("DISPLAY", (":" + number).c_str(), 1);
}

AppConfig page_config(std::map<std::string, std::string> files, const std::string& data_dir) {
  AppConfig config;
  config.app_scheme = "shelltest";
  config.windows.push_back(WindowConfig{"main", "index.html", "Shell test", 640, 480, 320, 240});
  config.assets = std::make_shared<MapAssets>(std::move(files));
  if (data_dir.empty()) {
    // An array and not a pointer to a literal, as mkdtemp writes the chosen name into it.
    char pattern[] = "/tmp/webview-shell-test-XXXXXX";
    config.data_dir = mkdtemp(pattern);
  } else {
    config.data_dir = data_dir;
  }
  config.open_external = [](const std::string&) {};
  return config;
}

PageRun run_pages(AppBuilder& builder, AppConfig config, InvokeHandler handler, unsigned timeout_s) {
  use_test_display();
  PageRun run;
  builder.page_global("__QUELT_SHELL__");
  // "report" is taken here first, so a test's own handler never sees it; without such a handler
  // other commands count as unhandled.
  builder.invoke_handler([&run, handler](App& app, Invoke& call) {
    if (call.request.command == "report") {
      run.report = call.request.args_json;
      call.responder.resolve("null");
      app.exit(0);
      return true;
    }
    return handler && handler(app, call);
  });
  auto app = builder.build(std::move(config));
  if (!app) {
    run.error = app.error();
    return run;
  }
  run.built = true;
  Application* raw = app->get();
  guint watchdog = g_timeout_add_seconds(
      timeout_s,
      [](gpointer data) -> gboolean {
        static_cast<Application*>(data)->exit(124);
        return G_SOURCE_REMOVE;
      },
      raw);
  auto code = (*app)->run();
  // After 124 the timer has already removed itself, and removing it again would make GLib
  // complain.
  if (!code || *code != 124) g_source_remove(watchdog);
  if (code) {
    run.exit_code = *code;
  } else {
    run.error = code.error();
  }
  if (run.exit_code == 124) run.error = "the page did not report in time";
  return run;
}

}  // namespace webview_shell::testing
