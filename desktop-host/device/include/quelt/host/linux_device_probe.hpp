#pragma once

// The Linux probe: platform "linux", the host name, NAME and VERSION_ID of os-release, the
// machine's architecture and the package kind "deb".

#include <optional>
#include <string>
#include <string_view>

#include <quelt/host/device_info.hpp>

namespace quelt::host {

struct OsRelease {
  std::optional<std::string> name;
  std::optional<std::string> version_id;
};

// Reads the KEY=value lines of an os-release file: values bare or in single or double quotes,
// backslash escapes inside double quotes; comments, blank and malformed lines are skipped. A
// later assignment of a key wins.
OsRelease parse_os_release(std::string_view text);

// What the probe found, turned into the record. A value that is empty or not UTF-8 is left out.
DeviceInfo linux_device_info(std::optional<std::string> host_name, const OsRelease& release,
                             std::optional<std::string> machine);

}  // namespace quelt::host
