// The RestRequest reader over any JSON the page could send as the argument; it never crashes.
#include <quelt/host/rest_request_record.hpp>
#include <quelt/json/json_value.hpp>

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto value = quelt::core::parse_json_value(std::string_view(reinterpret_cast<const char*>(data), size));
  if (value) (void)quelt::host::read_rest_request(*value);
  return 0;
}
