/*
 * Gathers what the program is made of, then registers it with the shell's builder. program_parts
 * copies the settings out of the context into one ProgramParts value, which a caller may alter
 * before handing it on; the desktop story test points the updater at its own server this way.
 * compose_program takes that value and moves most of it into the plugins, the media scheme, the
 * setup hook and the command table.
 */
#include <quelt/host/compose_program.hpp>
#include <quelt/host/invoke_handler.hpp>
#include <quelt/host/setup_app.hpp>
#include <quelt/host/toast_app_id.hpp>
#include <quelt/host/updater_endpoint.hpp>
#include <quelt/http/http_client.hpp>
#include <webview_shell/plugins/dialog.hpp>
#include <webview_shell/plugins/notification.hpp>
#include <webview_shell/plugins/process.hpp>
#include <webview_shell/plugins/updater.hpp>

#include <chrono>
#include <memory>
#include <utility>

namespace quelt::host {

ProgramParts program_parts(const AppContext& context, core::Result<AppFolders, std::string> folders,
                           const Environment& environment) {
  // The initialisers are positional, so their order must match the members of ProgramParts. The
  // context is only read, so it stays whole for build_application afterwards.
  return ProgramParts{
      std::move(folders),
      &environment,
      context.package.version,
      SelfUpdaterSettings{updater_endpoints(context.config.updater.endpoints, environment),
                          context.config.updater.pubkey, context.package.version, release_target(),
                          running_executable_path(),
                          // The package commands' download limit bounds the manifest and the release too.
                          [] { return core::client_builder().total_timeout(std::chrono::minutes(10)).build(); }},
      // No diagnostic sink: the notifications' warnings are written nowhere.
      NotificationSettings{toast_app_id(running_executable_path(), context.config.identity.identifier), {}},
      {}};
}

void compose_program(webview_shell::AppBuilder& builder, ProgramParts parts) {
  builder.plugin(webview_shell::notification_plugin())
      .plugin(webview_shell::dialog_plugin())
      .plugin(webview_shell::updater_plugin(std::make_shared<SelfUpdater>(std::move(parts.updater))))
      .plugin(webview_shell::process_plugin());
  // Attachments for the page by id; media elements reach it through the loopback entry point.
  builder.async_uri_scheme("quelt-media", media_protocol_handler(std::move(parts.media_warnings)),
                           webview_shell::SchemeOptions{.loopback = true});
  // The setup hook and the command table both need the folders, so they are copied, not moved. The
  // environment is passed by address and must outlive both.
  builder.setup(setup_app(parts.folders, *parts.environment, std::move(parts.notifications)));
  builder.invoke_handler(invoke_handler(CommandContext{std::move(parts.version), parts.folders, parts.environment}));
}

}  // namespace quelt::host
