// Window requests by label from other threads, emission checks, the save dialog, and a
// restart of the program by the process plugin.

#include <gtk/gtk.h>
#include <sys/stat.h>
#include <webkit2/webkit2.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include <quelt/process/private_files.hpp>

#include <webview_shell/plugins/dialog.hpp>
#include <webview_shell/plugins/process.hpp>

#include "page_harness.hpp"

namespace webview_shell {
namespace {

// A rejected call is reported too, as an error object, so a failure ends in a readable mismatch
// instead of a page that never reports.
constexpr const char* ask_page = R"HTML(<!doctype html><html><meta charset="utf-8"><body><script>
window.__QUELT_SHELL__.invoke('go').then((result) => window.__QUELT_SHELL__.invoke('report', result),
                                         (error) => window.__QUELT_SHELL__.invoke('report', { error }));
</script></body></html>)HTML";

TEST(Window, RequestsByLabelFromAnotherThread) {
  AppBuilder builder;
  auto run = testing::run_pages(builder, testing::page_config({{"/index.html", ask_page}}), [](App& app, Invoke& call) {
    if (call.request.command != "go") return false;
    // The handler claims the call at once and the answer follows from a runtime thread. The
    // responder is moved into the task, which must be mutable to resolve it.
    app.runtime().spawn([&app, responder = std::move(call.responder)]() mutable {
      nlohmann::json result;
      auto main = app.window("main");
      result["found"] = main != nullptr;
      // An unknown label gives null.
      result["missing"] = app.window("other") == nullptr;
      // If the window is missing, the result just lacks these keys and the comparison fails,
      // instead of the task crashing.
      if (main) {
        result["label"] = main->label();
        result["unminimize"] = main->unminimize().has_value();
        result["show"] = main->show().has_value();
        result["focus"] = main->set_focus().has_value();
        // Records only that the question was answered; whether the window really has the focus is
        // up to the desktop.
        result["focusAnswered"] = main->is_focused().has_value();
      }
      // The space makes the name invalid. A successful emission would leave "" here and fail the
      // comparison with the expected error text.
      auto bad = app.emit("bad name", "{}");
      result["badEmit"] = bad ? "" : bad.error();
      responder.resolve(result.dump());
    });
    return true;
  });
  ASSERT_EQ(run.exit_code, 0) << run.error;
  EXPECT_EQ(nlohmann::json::parse(run.report), nlohmann::json::parse(R"({
    "found": true, "missing": true, "label": "main", "unminimize": true, "show": true, "focus": true,
    "focusAnswered": true, "badEmit": "invalid event name: bad name"})"));
}

constexpr const char* agent_page = R"HTML(<!doctype html><html><meta charset="utf-8"><body><script>
window.__QUELT_SHELL__.invoke('report', { agent: navigator.userAgent });
</script></body></html>)HTML";

// Pages that describe their device (a session list) see the engine and its release, not the
// Safari that the engine's own text resembles.
TEST(Window, NamesItsEngineInTheUserAgent) {
  AppBuilder builder;
  auto run = testing::run_pages(builder, testing::page_config({{"/index.html", agent_page}}));
  ASSERT_EQ(run.exit_code, 0) << run.error;
  const std::string agent = nlohmann::json::parse(run.report)["agent"];
  // The version is that of the library in use at run time: for release 2.44 the agent must end in
  // " WebKitGTK/2.44", with the space that parts it from the text before.
  const std::string engine =
      " WebKitGTK/" + std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version());
  // Without this check a shorter agent would make the unsigned subtraction below wrap around, and
  // substr would throw.
  ASSERT_GE(agent.size(), engine.size()) << agent;
  EXPECT_EQ(agent.substr(agent.size() - engine.size()), engine) << agent;
}

// Answers the file chooser that GTK shows (no desktop portal here) as a user would: opens
// the folder, then presses the button once the dialog shows that folder. A chooser changes
// folder asynchronously, and later than any fixed delay on a loaded machine.
void answer_dialog(gint response, const std::string& folder) {
  // Kept on the heap because the timer outlives this call; it carries the state from one tick to
  // the next.
  struct Answer {
    gint response;
    std::string folder;
    bool folder_asked = false;
  };
  // The full form takes a destroy notifier, which deletes the Answer once the callback returns
  // G_SOURCE_REMOVE.
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, 100,
      [](gpointer data) -> gboolean {
        auto* answer = static_cast<Answer*>(data);
        GList* windows = gtk_window_list_toplevels();
        GtkWidget* dialog = nullptr;
        for (GList* item = windows; item; item = item->next) {
          if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data))) {
            dialog = GTK_WIDGET(item->data);
          }
        }
        g_list_free(windows);
        // The timer may start before the dialog is shown, so it keeps looking.
        if (!dialog) return G_SOURCE_CONTINUE;
        auto* chooser = GTK_FILE_CHOOSER(dialog);
        // std::exchange returns the old flag, so the folder is asked for on the first tick that
        // finds the dialog and not again on the later ones, which only watch for the change.
        if (!std::exchange(answer->folder_asked, true)) {
          gtk_file_chooser_set_current_folder(chooser, answer->folder.c_str());
        }
        // The returned string is the caller's to free, and is null while the chooser has no folder
        // to name; that counts as not there yet.
        gchar* shown = gtk_file_chooser_get_current_folder(chooser);
        const bool there = shown && std::filesystem::path(shown) == std::filesystem::path(answer->folder);
        g_free(shown);
        if (!there) return G_SOURCE_CONTINUE;
        // Accepting any earlier could give a path in the folder the chooser happened to open with.
        gtk_dialog_response(GTK_DIALOG(dialog), answer->response);
        return G_SOURCE_REMOVE;
      },
      new Answer{response, folder}, [](gpointer data) { delete static_cast<Answer*>(data); });
}

TEST(Window, SaveDialogGivesThePathOrNothing) {
  AppBuilder builder;
  builder.plugin(dialog_plugin());
  std::vector<std::string> answers;
  auto config = testing::page_config({{"/index.html", ask_page}});
  // Taken before config is moved into run_pages. The test types no name, so the accepted path is
  // the data folder plus the suggested name.
  const std::string expected = (config.data_dir / "report 1.pdf").string();
  auto run = testing::run_pages(builder, std::move(config), [&answers](App& app, Invoke& call) {
    if (call.request.command != "go") return false;
    auto dialog = app.state().get<SaveDialog>();
    if (!dialog) {
      call.responder.reject("no save dialog");
      return true;
    }
    // Accept the first dialog, cancel the second.
    auto responder = std::make_shared<InvokeResponder>(std::move(call.responder));
    const std::string folder = app.data_dir().string();
    answer_dialog(GTK_RESPONSE_ACCEPT, folder);
    dialog->pick(
        {"Save", "report 1.pdf"}, [&answers, dialog, responder, folder](std::optional<std::filesystem::path> chosen) {
          answers.push_back(chosen ? chosen->string() : "cancelled");
          // A new timer is needed for each dialog, since the first one removes itself after its
          // response.
          answer_dialog(GTK_RESPONSE_CANCEL, folder);
          dialog->pick({"Save", "other.txt"}, [&answers, responder](std::optional<std::filesystem::path> again) {
            answers.push_back(again ? again->string() : "cancelled");
            // The page reports only after this resolves, so both answers are recorded by then.
            responder->resolve("{}");
          });
        });
    return true;
  });
  ASSERT_EQ(run.exit_code, 0) << run.error;
  EXPECT_EQ(answers, (std::vector<std::string>{expected, "cancelled"}));
}

// The first run counts 1 and asks for the restart; the second counts 2 and reports. Only the
// second run therefore sends a report, and its number shows that the program started exactly
// twice.
constexpr const char* restart_page = R"HTML(<!doctype html><html><meta charset="utf-8"><body><script>
(async () => {
  const shell = window.__QUELT_SHELL__;
  const runs = await shell.invoke('count_run');
  if (runs === 1) await shell.invoke('plugin:process|restart');
  else await shell.invoke('report', { runs });
})();
</script></body></html>)HTML";

std::vector<std::string> own_arguments() {
  // The kernel separates the arguments with NUL bytes, so getline splits on '\0' and arguments
  // with spaces stay whole.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> argv;
  for (std::string arg; std::getline(in, arg, '\0');) argv.push_back(arg);
  return argv;
}

// Run as a child process by the test below; it starts itself again once, and each run writes
// down the umask it found as the session's.
TEST(RestartProbe, DISABLED_Run) {
  const std::filesystem::path dir = std::getenv("WEBVIEW_SHELL_PROBE_DIR");
  quelt::core::create_files_private();
  // Appending keeps the line of the first run when the second adds its own. In octal a mask of 022
  // is written as "22"; an unknown one is written as "0", which the parent test does not accept.
  std::ofstream(dir / "session-umasks", std::ios::app) << std::oct << quelt::core::session_umask().value_or(0) << "\n";
  AppBuilder builder;
  builder.plugin(process_plugin());
  auto config = testing::page_config({{"/index.html", restart_page}}, dir.string());
  // The page may call the restart command only with this grant for its window's label.
  config.capability.allowed["plugin:process|restart"] = Grant{{"main"}};
  // The restarted program needs the test filter from these arguments, or it would not run this
  // probe again.
  config.argv = own_arguments();
  auto run = testing::run_pages(builder, std::move(config), [&dir](App&, Invoke& call) {
    if (call.request.command != "count_run") return false;
    // The count lives in a file because memory does not survive the restart. With no file yet the
    // read fails and leaves 0, so the first run answers 1 and the second 2.
    int runs = 0;
    std::ifstream(dir / "runs") >> runs;
    std::ofstream(dir / "runs") << ++runs;
    call.responder.resolve(std::to_string(runs));
    return true;
  });
  ASSERT_EQ(run.exit_code, 0) << run.error;
  std::ofstream(dir / "report.json") << run.report;
}

TEST(Window, ProcessRestartStartsTheProgramAgainWithTheSessionsUmask) {
  // Sets a known mask for the child to inherit and keeps the old one, which is put back at the end
  // of the test.
  const mode_t session = ::umask(022);
  char pattern[] = "/tmp/webview-shell-restart-XXXXXX";
  std::filesystem::path dir = mkdtemp(pattern);
  const std::string command = "WEBVIEW_SHELL_PROBE_DIR='" + dir.string() + "' '" +
                              std::filesystem::read_symlink("/proc/self/exe").string() +
                              "' --gtest_filter=RestartProbe.DISABLED_Run --gtest_also_run_disabled_tests >/dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(dir / "report.json");
  // A missing report parses to a discarded value, so the comparison fails without throwing.
  auto report = nlohmann::json::parse(in, nullptr, false);
  EXPECT_EQ(report, nlohmann::json::parse(R"({"runs": 2})"));
  std::ifstream masks(dir / "session-umasks");
  // One line for each run. If the restart passed on a mask changed by the first run, the second
  // line would differ.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(masks), {}), "22\n22\n");
  std::filesystem::remove_all(dir);
  ::umask(session);
}

}  // namespace
}  // namespace webview_shell
