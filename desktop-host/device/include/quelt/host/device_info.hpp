#pragma once

// DeviceInfo: the device description inside the application configuration, which the front
// end sends with sign-in and token refresh. Every key is written, absent texts as null;
// "details" holds only the entries that are known, in ascending key order.

#include <map>
#include <optional>
#include <string>

#include <quelt/json/json_record.hpp>

namespace quelt::host {

struct DeviceInfo {
  std::string platform;
  std::optional<std::string> device_name;
  std::optional<std::string> os_name;
  std::optional<std::string> os_version;
  std::map<std::string, std::string> details;

  bool operator==(const DeviceInfo&) const = default;
};

}  // namespace quelt::host

template <>
struct quelt::core::JsonRecord<quelt::host::DeviceInfo> {
  using R = quelt::host::DeviceInfo;
  static constexpr std::string_view expecting = "struct DeviceInfo";
  static constexpr auto keys =
      std::tuple(required_key("platform", &R::platform), optional_key("device_name", &R::device_name),
                 optional_key("os_name", &R::os_name), optional_key("os_version", &R::os_version),
                 defaulted_key("details", &R::details));
};

namespace quelt::host {

// Appends the compact JSON object: "platform", "device_name", "os_name", "os_version", "details".
void write_device_info(std::string& out, const DeviceInfo& device);

// This machine's description (the Linux probe); gathered anew on every call, never fails.
DeviceInfo collect_device_info();

}  // namespace quelt::host
