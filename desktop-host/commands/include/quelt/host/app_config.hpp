#pragma once

// AppConfig: the reply of `app_config`, which tells the front end its server, whether the
// user may change it, the update path, the running version and the device.

#include <string>
#include <string_view>

#include <quelt/host/device_info.hpp>
#include <quelt/host/environment.hpp>
#include <quelt/host/server_url.hpp>

namespace quelt::host {

struct AppConfig {
  std::string server_url;
  bool server_url_editable = true;  // QUELT_SERVER_URL is not set at all
  std::string updater = "plugin";   // desktop updates go through the shell's updater
  std::string version;
  DeviceInfo device;
};

// Reads the state and the environment now; the device is gathered by the caller.
AppConfig app_config(const ServerUrl& state, const Environment& environment, std::string_view version,
                     DeviceInfo device);

// Compact JSON, keys "server_url", "server_url_editable", "updater", "version", "device".
void write_app_config(std::string& out, const AppConfig& config);

}  // namespace quelt::host
