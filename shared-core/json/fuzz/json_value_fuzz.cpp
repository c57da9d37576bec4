// parse_json_value on any input: no crash, and what it accepts writes back to a text that
// reads to the same value and writes again to the same text.

#include <quelt/json/json_value.hpp>
#include <quelt/json/json_writer.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  auto first = quelt::core::parse_json_value(input);
  if (!first) return 0;
  std::string once;
  quelt::core::write_json_value(once, *first);
  auto second = quelt::core::parse_json_value(once);
  if (!second || !(*second == *first)) __builtin_trap();
  std::string twice;
  quelt::core::write_json_value(twice, *second);
  if (twice != once) __builtin_trap();
  return 0;
}
