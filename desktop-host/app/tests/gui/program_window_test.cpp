// The program's composition on a real X server against the fake server: the page drives the
// engine through the command table, sees "engine://state", and a message it sends reaches the
// server and comes back as sent.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <quelt/host/app_context.hpp>
#include <quelt/host/invoke_handler.hpp>
#include <quelt/host/setup_app.hpp>
#include <quelt/host/shell_application.hpp>
#include <quelt/testing/fake_server_process.hpp>
#include <thread>
#include <webview_shell/plugins/dialog.hpp>
#include <webview_shell/plugins/process.hpp>

#include "page_harness.hpp"
#include <quelt/testing/temporary_folder.hpp>
#include "test_host.hpp"

namespace quelt::host {
namespace {

// Composes the application by hand, with two plugins, the setup step and the invoke handler,
// instead of using run_program. The token is fetched over HTTP first and handed to the page's
// script, which reports back as one JSON string; the checks run after the main loop has ended.
TEST(ProgramWindow, ThePageSendsAMessageThroughTheEngine) {
  auto server = core::testing::FakeServerProcess::start();
  ASSERT_TRUE(server) << server.error();
  auto token = (*server)->sign_in("alice@example.test", "alice-password");
  ASSERT_TRUE(token) << token.error();

  core::testing::TemporaryFolder home;
  const FixedEnvironment environment({{"XDG_CONFIG_HOME", (home.path() / "config").string()},
                                      {"XDG_DATA_HOME", (home.path() / "data").string()},
                                      {"QUELT_SERVER_URL", (*server)->url()}});
  std::optional<AppContext> context;
  // The join makes the context complete before it is read on the next line.
  std::thread([&context] { app_context_thread_main(context, embedded_frontend_assets()); }).join();
  auto folders = resolve_app_folders(context->config.identity.identifier, environment);
  ASSERT_TRUE(folders);

  webview_shell::testing::use_test_display();
  webview_shell::AppBuilder builder;
  builder.plugin(webview_shell::dialog_plugin()).plugin(webview_shell::process_plugin());
  builder.setup(setup_app(folders, environment, NotificationSettings{}));
  // The handler is given a pointer to environment, so that object has to outlive the application;
  // being declared earlier in the test, it is destroyed later. The version is read here because
  // the next statement moves the context away.
  builder.invoke_handler(invoke_handler(CommandContext{context->package.version, folders, &environment}));
  auto app = build_application(builder, std::move(*context), folders->data_dir, {});
  ASSERT_TRUE(app) << app.error();

  // Carries the token into the idle callback and the page's answer out of it. It lives on the
  // test's stack, which stays in place while run() blocks.
  struct Probe {
    webview_shell::Application* app;
    std::string token;
    std::string found;
  } probe{app->get(), *token, {}};
  // Queued now but called only once run() turns the main loop, when the window can open.
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto* p = static_cast<Probe*>(data);
        WebKitWebView* view = nullptr;
        // The order matters: the first wait fills in view, and the short circuit skips the load
        // check when no window was found.
        if (!testing::spin_until([&view] { return (view = testing::main_web_view()) != nullptr; }, 10000) ||
            !testing::spin_until([view] { return !webkit_web_view_is_loading(view); }, 20000)) {
          // This text is not JSON, so the is_object assertion after the run fails and prints it.
          p->found = "the page did not load";
          p->app->exit(0);
          return G_SOURCE_REMOVE;
        }
        // The listener is registered before engine_connect, so early states are kept, and until
        // searches all those collected, not just new ones. The first wait takes any state; the
        // second needs one holding the enqueued id with status sent. Each gives up after 300 waits
        // of 50 ms, about 15 s, leaving connected false or sent null.
        const std::string script = R"JS(
          const shell = window.__QUELT_SHELL__;
          const states = [];
          shell.listen('engine://state', (state) => states.push(state));
          const until = async (test) => {
            for (let i = 0; i < 300 && !states.some(test); i++) await new Promise((r) => setTimeout(r, 50));
            return states.find(test);
          };
          const config = await shell.invoke('app_config', {});
          const before = await shell.invoke('engine_state', {});
          await shell.invoke('engine_connect', { token: ')JS" +
                                   p->token + R"JS(', userId: 'u-alice',
            serverUrl: config.server_url,
            channelsJson: JSON.stringify([{ id: 'c-general', workspace_id: 'w-acme', name: 'general', kind: 'standard' }]) });
          const first = await until(() => true);
          const id = await shell.invoke('engine_enqueue_message',
            { channelId: 'c-general', draftJson: JSON.stringify({ body: 'from the window' }) });
          const sent = await until((s) => s.messages.some((m) => m.client_msg_id === id && m.status === 'sent'));
          return JSON.stringify({ before, connected: !!first, id,
            sent: sent ? sent.messages.find((m) => m.client_msg_id === id) : null });
        )JS";
        p->found = testing::page_eval(view, script);
        p->app->exit(0);
        return G_SOURCE_REMOVE;
      },
      &probe);
  auto code = (*app)->run();
  // Done before the assertion on the exit code, because a failed ASSERT leaves the test at once
  // and would skip it.
  release_engine(**app);
  ASSERT_TRUE(code) << code.error();

  auto found = nlohmann::json::parse(probe.found, nullptr, false);
  ASSERT_TRUE(found.is_object()) << probe.found;
  EXPECT_EQ(found["before"], "null");  // the JSON string, before any connect
  EXPECT_TRUE(found["connected"].get<bool>());
  // A message that never reached the sent status arrives as null; stopping here keeps the lookups
  // below from indexing it.
  ASSERT_TRUE(found["sent"].is_object()) << probe.found;
  EXPECT_EQ(found["sent"]["body"], "from the window");
  EXPECT_GT(found["sent"]["seq"].get<long>(), 0);

  // The server holds it under the same client message id.
  auto messages =
      (*server)->request("GET", "/workspaces/w-acme/channels/c-general/messages?after_seq=0&limit=50", {}, *token);
  ASSERT_TRUE(messages) << messages.error();
  // The id is the one engine_enqueue_message returned to the page, so finding it in the raw reply
  // ties the server's copy to that call.
  EXPECT_NE(messages->body.find(found["id"].get<std::string>()), std::string::npos) << messages->body;
}

}  // namespace
}  // namespace quelt::host
