// upstream_range over any header value: it never crashes, always gives "bytes=S-E", and never
// asks for more than the span.
#include <quelt/host/upstream_range.hpp>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view header(reinterpret_cast<const char*>(data), size);
  const std::string range = quelt::host::upstream_range(header, quelt::host::media_range_span);
  if (!range.starts_with("bytes=")) std::abort();
  const std::size_t dash = range.find('-');
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::from_chars(range.data() + 6, range.data() + dash, start);
  std::from_chars(range.data() + dash + 1, range.data() + range.size(), end);
  if (end >= start && end - start >= quelt::host::media_range_span) std::abort();
  return 0;
}
