#include <quelt/host/link_response.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>

// The link reply has no writer: crash freedom only.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)quelt::host::parse_link_response(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
