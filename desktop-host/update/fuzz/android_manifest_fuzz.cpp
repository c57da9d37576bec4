#include <quelt/host/android_manifest.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>

// The manifest has no writer: crash freedom only.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)quelt::host::parse_android_manifest(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
