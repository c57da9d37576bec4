#pragma once

// DeviceInfo: the device description inside the application configuration, which the front
// end sends with sign-in and token refresh. Every key is written, absent texts as null;
// "details" holds only the entries that are known, in ascending key order.

#include <map>
#include <optional>
#include <string>

namespace quelt::host {

struct DeviceInfo {
  std::string platform;
  std::optional<std::string> device_name;
  std::optional<std::string> os_name;
  std::optional<std::string> os_version;
  std::map<std::string, std::string> details;

  bool operator==(const DeviceInfo&) const = default;
};

// Appends the compact JSON object: "platform", "device_name", "os_name", "os_version", "details".
void write_device_info(std::string& out, const DeviceInfo& device);

// This machine's description (the Linux probe); gathered anew on every call, never fails.
DeviceInfo collect_device_info();

}  // namespace quelt::host
