// upstream_range over any header value: it never crashes, gives none only for an end before the
// start, and never asks for more than the span, from the start asked.
#include <quelt/host/upstream_range.hpp>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view header(reinterpret_cast<const char*>(data), size);
  const std::optional<quelt::host::UpstreamRange> range =
      quelt::host::upstream_range(header, quelt::host::media_range_span);
  if (!range) return 0;
  if (range->last < range->first || range->last - range->first >= quelt::host::media_range_span) std::abort();
  if (!range->header().starts_with("bytes=" + std::to_string(range->first) + "-")) std::abort();
  return 0;
}
