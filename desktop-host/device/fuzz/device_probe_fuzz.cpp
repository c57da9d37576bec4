// The readers of what the device probes take in: an os-release file and the output of "ver".

#include <cstddef>
#include <cstdint>
#include <quelt/host/device_info.hpp>
#include <quelt/host/linux_device_probe.hpp>
#include <quelt/host/windows_device_probe.hpp>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const quelt::host::OsRelease release = quelt::host::parse_os_release(text);
  const quelt::host::WindowsVersion version = quelt::host::windows_version_from_ver_output(text);
  std::string json;
  quelt::host::write_device_info(json, quelt::host::linux_device_info(version.build_text, release, version.os_version));
  return 0;
}
