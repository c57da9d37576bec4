#include <quelt/host/content_policy.hpp>
#include <quelt/host/shell_application.hpp>

namespace quelt::host {

namespace {
// The page's background in its default (dark) theme: the window shows it until the page
// paints, instead of the web view's white.
constexpr webview_shell::Rgb page_background{0x0f, 0x13, 0x18};
}  // namespace

bool dev_server_build() {
#ifdef QUELT_DEV_SERVER
  return true;
#else
  return false;
#endif
}

webview_shell::Result<std::unique_ptr<webview_shell::Application>> build_application(
    webview_shell::AppBuilder& builder, AppContext context, std::filesystem::path data_dir,
    std::vector<std::string> argv) {
  builder.page_global(context.config.bridge_global);
  webview_shell::AppConfig config;
  config.name = context.config.identity.product_name;
  config.app_scheme = std::string(app_scheme);
  if (dev_server_build()) config.dev_url = context.config.build.dev_url;
  config.windows = std::move(context.config.windows);
  for (auto& window : config.windows) window.background = page_background;
  // The page's confirm() and alert() speak the program's language.
  config.script_dialog_labels = {"ОК", "Отмена"};
  config.window_icon = context.default_window_icon;
  config.asset_headers = [tables = context.assets->tables()](std::string_view loopback_origin) {
    return std::vector<webview_shell::Header>{{"Content-Security-Policy", content_security_policy(tables, loopback_origin)}};
  };
  config.assets = std::move(context.assets);
  config.capability = std::move(context.main_window_capability);
  config.data_dir = std::move(data_dir);
  config.argv = std::move(argv);
  return builder.build(std::move(config));
}

}  // namespace quelt::host
