// The strict base64 decoder over any bytes: it never crashes, and what it accepts encodes back
// to the same text (the padding and the zero low bits make the text canonical).
#include <quelt/host/base64.hpp>

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto decoded = quelt::host::base64_decode(text);
  if (decoded && quelt::host::base64_encode(*decoded) != text) std::abort();
  return 0;
}
