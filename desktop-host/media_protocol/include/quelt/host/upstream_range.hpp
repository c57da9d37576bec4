#pragma once

// upstream_range: the one byte range that the media scheme asks the server for, from the web
// view's Range header, capped so that one media request never asks for more than `span`
// bytes. A header it cannot read falls back to the first span of the file, an end it cannot
// read to a span from the asked start; only an asked end below the asked start gives none
// (the scheme answers it 416).
//
// Only "bytes=" (exact, after trimming white space) and the first range of a list count;
// numbers are unsigned 64-bit decimals with at most one leading "+". The end is the asked end
// or start + span - 1, whichever is smaller (saturating at the largest value). A suffix range
// ("-500") is read as the default.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quelt::host {

// The span the media scheme uses: 4 MiB.
inline constexpr std::uint64_t media_range_span = 4194304;

// The bytes asked for, first to last, both included.
struct UpstreamRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;

  // "bytes=<first>-<last>"
  std::string header() const;
  bool operator==(const UpstreamRange&) const = default;
};

// `span` is at least 1.
std::optional<UpstreamRange> upstream_range(std::optional<std::string_view> header, std::uint64_t span);

}  // namespace quelt::host
