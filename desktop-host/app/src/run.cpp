#include <quelt/host/app_context.hpp>
#include <quelt/host/app_folders.hpp>
#include <quelt/host/compose_program.hpp>
#include <quelt/host/environment.hpp>
#include <quelt/host/frontend_assets.hpp>
#include <quelt/host/large_blocks.hpp>
#include <quelt/host/run.hpp>
#include <quelt/host/setup_app.hpp>
#include <quelt/host/shell_application.hpp>
#include <quelt/host/tls_client_config.hpp>
#include <quelt/http/http_client.hpp>
#include <quelt/process/fatal_stop.hpp>

#include "context_thread.hpp"

#include <unistd.h>

#include <cstdio>

namespace quelt::host {

namespace {
constexpr std::string_view app_failed = "error while running the Quelt desktop app: ";
}

void run(std::vector<std::string> argv) {
  return_large_blocks_to_system();
  // 1, 2: a bad trust-root bundle or an HTTP client that cannot be built stops the program
  // here, before any window.
  (void)tls_client_config();
  { core::HttpClient checked = core::http_client(); }

  const Environment& environment = process_environment();

  // 8, 9: the generated context on its own thread, first: the updater plugin needs its
  // settings, the setup hook and the command table its identifier (the folders' name) and
  // version. Nothing runs before the application is built, so this order shows nowhere.
  AppContext context = build_context_on_its_thread(embedded_frontend_assets());
  core::Result<AppFolders, std::string> folders = resolve_app_folders(context.config.identity.identifier, environment);
  if (!folders) core::fatal_stop(std::string(app_failed) + folders.error());
  // Before anything is written there: a folder that is not the user's alone, or cannot be
  // made so, would hand what the program keeps to someone else.
  if (auto made = make_app_folders_private(*folders); !made) {
    std::fprintf(stderr, "%s%s\n", app_failed.data(), made.error().c_str());
    std::fflush(nullptr);
    ::_exit(1);
  }

  // 3 to 7: the shell's plugins in their order, the media scheme, the setup hook, the command table.
  webview_shell::AppBuilder builder;
  compose_program(builder, program_parts(context, folders, environment));

  // 10: the application and its event loop.
  auto app = build_application(builder, std::move(context), folders->data_dir, std::move(argv));
  if (!app) core::fatal_stop(std::string(app_failed) + app.error());
  auto code = (*app)->run();
  if (!code) {
    release_engine(**app);
    core::fatal_stop(std::string(app_failed) + code.error());
  }
  end_process(**app, *code);
}

}  // namespace quelt::host
