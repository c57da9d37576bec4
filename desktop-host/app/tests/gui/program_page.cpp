/*
 * Runs the program in the test process against a given server and returns what a callback or
 * script found in its page. The layers narrow down: a script becomes a drive callback, a temporary
 * home is supplied, and one function then builds the context, composes the parts and runs the main
 * loop. An idle callback queued before the loop starts waits for the page, drives it and ends the
 * loop, leaving its outcome in a struct on the caller's stack. Seeding is separate: it speaks to
 * the server directly and needs no window.
 */
#include "program_page.hpp"

#include <optional>
#include <quelt/host/app_context.hpp>
#include <quelt/host/http_at_start.hpp>
#include <quelt/host/large_blocks.hpp>
#include <quelt/host/setup_app.hpp>
#include <quelt/host/shell_application.hpp>
#include <quelt/testing/temporary_folder.hpp>
#include <thread>

#include "page_harness.hpp"
#include "test_host.hpp"

namespace quelt::host::testing {
namespace {
// Not owned. It is set just before run() and cleared as soon as run() returns, while the
// application still exists, so it does not dangle.
webview_shell::App* current_program = nullptr;
}  // namespace

webview_shell::App* running_program() { return current_program; }

core::Result<std::string, std::string> run_program(const std::string& server_url,
                                                   const std::function<void(ProgramParts&)>& adjust,
                                                   const std::function<std::string(WebKitWebView*)>& drive,
                                                   const std::function<void(const AppFolders&)>& prepare) {
  // Held here for the whole call, because the program keeps its files in this folder until the run
  // is over.
  core::testing::TemporaryFolder home;
  return run_program_at(home.path(), server_url, adjust, drive, prepare);
}

core::Result<std::string, std::string> run_program_at(const std::filesystem::path& home, const std::string& server_url,
                                                      const std::function<void(ProgramParts&)>& adjust,
                                                      const std::function<std::string(WebKitWebView*)>& drive,
                                                      const std::function<void(const AppFolders&)>& prepare) {
  const FixedEnvironment environment({{"XDG_CONFIG_HOME", (home / "config").string()},
                                      {"XDG_DATA_HOME", (home / "data").string()},
                                      {"QUELT_SERVER_URL", server_url}});
  return_large_blocks_to_system();
  prepare_http_at_start();
  std::optional<AppContext> context;
  // Joined in the same statement, so the context is filled before the next line reads it, and no
  // lock is needed.
  std::thread([&context] { app_context_thread_main(context, embedded_frontend_assets()); }).join();
  auto folders = resolve_app_folders(context->config.identity.identifier, environment);
  if (!folders) return core::unexpected(folders.error());
  // Runs before the folders are made private, so whatever modes it leaves, such as 0755, are what
  // that step meets.
  if (prepare) prepare(*folders);
  (void)make_app_folders_private(*folders);

  webview_shell::testing::use_test_display();
  // The parts must be taken while the context is still whole: build_application below is given it
  // by move. Likewise adjust has to come before compose_program takes the parts.
  ProgramParts parts = program_parts(*context, folders, environment);
  if (adjust) adjust(parts);
  webview_shell::AppBuilder builder;
  compose_program(builder, std::move(parts));
  auto app = build_application(builder, std::move(*context), folders->data_dir, {});
  if (!app) return core::unexpected(app.error());

  // GLib passes the callback a single pointer, so all it needs travels here. Holding drive by
  // reference works because run() returns before this frame ends.
  struct Probe {
    webview_shell::Application* app;
    const std::function<std::string(WebKitWebView*)>& drive;
    std::string found;
    std::string failed;  // what the run waited for in vain
  } probe{app->get(), drive, {}, {}};
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto* p = static_cast<Probe*>(data);
        WebKitWebView* view = nullptr;
        // The predicate also stores the view it finds, which the load check then uses; that check
        // must therefore come second.
        if (!spin_until([&view] { return (view = main_web_view()) != nullptr; }, 10000)) {
          p->failed = "the main window did not open";
        } else if (!spin_until([view] { return !webkit_web_view_is_loading(view); }, 20000)) {
          p->failed = "the page did not load";
        } else {
          p->found = p->drive(view);
        }
        // Reached from all three branches, since run() would otherwise keep waiting after a failed
        // load.
        p->app->exit(0);
        return G_SOURCE_REMOVE;
      },
      &probe);
  current_program = app->get();
  auto code = (*app)->run();
  current_program = nullptr;
  // Comes before the error returns, so the engine is released whether or not the run succeeded.
  release_engine(**app);
  if (!code) return core::unexpected(code.error());
  if (!probe.failed.empty()) return core::unexpected(probe.failed);
  return probe.found;
}

// until gives up after 300 waits of 50 ms, about 15 s, and returns the last falsy value instead of
// throwing, so callers check it. The input event is dispatched by hand because setting value from
// script fires none.
const std::string_view sign_in_helpers = R"JS(
  const until = async (test, tries = 300) => {
    for (let i = 0; i < tries && !test(); i++) await new Promise((r) => setTimeout(r, 50));
    return test();
  };
  const submitSignIn = (email, password) => {
    const type = (id, text) => {
      const input = document.getElementById(id);
      input.value = text;
      input.dispatchEvent(new Event('input', { bubbles: true }));
    };
    type('signin-email', email);
    type('signin-password', password);
    document.querySelector('form.form button[type=submit]').click();
  };
  const signIn = async (email, password) => {
    await until(() => document.getElementById('signin-email'));
    submitSignIn(email, password);
  };
)JS";

core::Result<std::string, std::string> run_program_page(const std::string& server_url, const std::string& script,
                                                        const std::function<void(ProgramParts&)>& adjust) {
  return run_program(server_url, adjust, [&script](WebKitWebView* view) { return page_eval(view, script); });
}

core::Result<SeededMessage, std::string> seed_message(core::testing::FakeServerProcess& server, const std::string& author,
                                                      nlohmann::json attachments) {
  const nlohmann::json seed = {
      {"messages",
       {{{"channel_id", "c-general"}, {"author_id", author}, {"body", "media"}, {"attachments", std::move(attachments)}}}}};
  auto seeded = server.request("POST", "/__test/seed", seed.dump());
  // Two failures share this line: without a reply the request's error is reported, and with a
  // status such as 404 the reply's body.
  if (!seeded || seeded->status >= 300) return core::unexpected("seed: " + (seeded ? seeded->body : seeded.error()));
  auto token = server.sign_in("alice@example.test", "alice-password");
  if (!token) return core::unexpected("sign-in: " + token.error());
  auto page = server.request("GET", "/workspaces/w-acme/channels/c-general/messages?limit=1", {}, *token);
  if (!page) return core::unexpected("messages: " + page.error());
  // Parsing without exceptions turns bad JSON into a discarded value, which is not an array and so
  // ends in the error below. The empty check must precede at(0), which throws on an empty array.
  const nlohmann::json messages = nlohmann::json::parse(page->body, nullptr, false);
  if (!messages.is_array() || messages.empty() || !messages.at(0).contains("attachments")) {
    return core::unexpected("messages: " + page->body);
  }
  SeededMessage out{*token, {}};
  for (const auto& attachment : messages.at(0).at("attachments")) {
    out.attachment_ids.push_back(attachment.at("id"));
  }
  return out;
}

}  // namespace quelt::host::testing
