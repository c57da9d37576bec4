/*
 * Builds the configuration record from the current server URL, the environment, the version and
 * the device info, and writes it as JSON. The key table sets the order of the keys in the output.
 */
#include <quelt/host/app_config.hpp>
#include <quelt/json/json_writer.hpp>

template <>
struct quelt::core::JsonRecord<quelt::host::AppConfig> {
  using R = quelt::host::AppConfig;
  static constexpr std::string_view expecting = "struct AppConfig";
  static constexpr auto keys = std::tuple(
      required_key("server_url", &R::server_url), required_key("server_url_editable", &R::server_url_editable),
      required_key("updater", &R::updater), required_key("version", &R::version), required_key("device", &R::device));
};

namespace quelt::host {

AppConfig app_config(const ServerUrl& state, const Environment& environment, std::string_view version,
                     DeviceInfo device) {
  // updater is not set here and keeps the record's default.
  AppConfig config;
  config.server_url = current_server_url(state);
  // Only presence counts, so an empty variable also locks the setting.
  config.server_url_editable = !environment.get("QUELT_SERVER_URL").has_value();
  config.version = std::string(version);
  config.device = std::move(device);
  return config;
}

void write_app_config(std::string& out, const AppConfig& config) {
  core::write_json(out, config);
}

}  // namespace quelt::host
