#include <quelt/host/package_version.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>

// Any text: a triple or none; a triple written back in plain digits reads as itself.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto triple = quelt::host::parse_version(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!triple) return 0;
  const std::string plain =
      std::to_string(triple->major) + "." + std::to_string(triple->minor) + "." + std::to_string(triple->patch);
  if (quelt::host::parse_version(plain) != triple) __builtin_trap();
  return 0;
}
