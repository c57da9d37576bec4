#include <quelt/host/app_config.hpp>
#include <quelt/json/json_writer.hpp>

namespace quelt::host {

AppConfig app_config(const ServerUrl& state, const Environment& environment, std::string_view version,
                     DeviceInfo device) {
  AppConfig config;
  config.server_url = current_server_url(state);
  config.server_url_editable = !environment.get("QUELT_SERVER_URL").has_value();
  config.version = std::string(version);
  config.device = std::move(device);
  return config;
}

void write_app_config(std::string& out, const AppConfig& config) {
  core::JsonObjectWriter object = core::begin_json_object(out);
  core::write_string_field(object, "server_url", config.server_url);
  core::write_bool_field(object, "server_url_editable", config.server_url_editable);
  core::write_string_field(object, "updater", config.updater);
  core::write_string_field(object, "version", config.version);
  core::write_field_key(object, "device");
  write_device_info(out, config.device);
  core::write_json_bytes(out, "}");
}

}  // namespace quelt::host
