/*
 * Gathers the description of the running machine from system calls and an os-release file, and
 * writes such a description as JSON. A source that fails leaves its value unset, and
 * linux_device_info then decides what enters the record.
 */
#include <quelt/host/device_info.hpp>
#include <quelt/host/linux_device_probe.hpp>
#include <quelt/json/json_writer.hpp>

#include <sys/utsname.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <iterator>

namespace quelt::host {

void write_device_info(std::string& out, const DeviceInfo& device) { core::write_json(out, device); }

DeviceInfo collect_device_info() {
  std::optional<std::string> host_name;
  char name[HOST_NAME_MAX + 1] = {};
  // The zeroed buffer is offered one byte short, so a name that fills it still ends in a NUL.
  if (::gethostname(name, sizeof name - 1) == 0) host_name = name;

  // /etc/os-release, or the vendor's copy where the system has no own one.
  OsRelease release;
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    std::ifstream file(path, std::ios::binary);
    if (!file) continue;
    release = parse_os_release(std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()));
    break;
  }

  std::optional<std::string> machine;
  struct utsname system {};
  if (::uname(&system) == 0) machine = system.machine;
  return linux_device_info(std::move(host_name), release, std::move(machine));
}

}  // namespace quelt::host
