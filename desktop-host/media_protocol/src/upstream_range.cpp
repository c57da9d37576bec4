/*
 * Turns a client's Range header into one closed byte range of at most span bytes. asked_range
 * reads the first range of the list and falls back to an open range from 0 when it finds no
 * readable start; upstream_range then caps the end, or gives nullopt when the end lies before the
 * start.
 */
#include <quelt/host/unicode_space.hpp>
#include <quelt/host/upstream_range.hpp>

#include <limits>

namespace quelt::host {

namespace {
constexpr std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();

// One or more ASCII digits after at most one "+", within 64 bits.
std::optional<std::uint64_t> range_number(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, so the next step cannot wrap: 18446744073709551616 stops at its
    // last digit, where value is 1844674407370955161 and the bound (largest - 6) / 10 is
    // 1844674407370955160.
    if (value > (largest - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

struct AskedRange {
  std::uint64_t start = 0;
  std::optional<std::uint64_t> end;  // none: open
};

AskedRange asked_range(std::optional<std::string_view> header) {
  if (!header) return {};
  constexpr std::string_view prefix = "bytes=";
  const std::string_view value = trim_unicode_space(*header);
  if (!value.starts_with(prefix)) return {};
  std::string_view first = value.substr(prefix.size());
  first = trim_unicode_space(first.substr(0, first.find(',')));
  const std::size_t dash = first.find('-');
  if (dash == std::string_view::npos) return {};
  const std::optional<std::uint64_t> start = range_number(trim_unicode_space(first.substr(0, dash)));
  if (!start) return {};
  return {*start, range_number(trim_unicode_space(first.substr(dash + 1)))};
}
}  // namespace

std::string UpstreamRange::header() const { return "bytes=" + std::to_string(first) + "-" + std::to_string(last); }

std::optional<UpstreamRange> upstream_range(std::optional<std::string_view> header, std::uint64_t span) {
  const AskedRange asked = asked_range(header);
  if (asked.end && *asked.end < asked.start) return std::nullopt;
  // Needs span >= 1, since span - 1 wraps at 0. A start too close to the 64-bit top ends at
  // largest.
  const std::uint64_t limit = asked.start > largest - (span - 1) ? largest : asked.start + (span - 1);
  return UpstreamRange{asked.start, asked.end ? std::min(*asked.end, limit) : limit};
}

}  // namespace quelt::host
