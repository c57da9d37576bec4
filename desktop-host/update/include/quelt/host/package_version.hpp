#pragma once

// Version texts of packages, read as (major, minor, patch) and compared as triples.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quelt::host {

struct VersionTriple {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t patch = 0;

  auto operator<=>(const VersionTriple&) const = default;
};

// Unicode white space at both ends is ignored; then exactly three "."-separated parts: the
// first two an optional "+" and ASCII digits only, the third counted by its leading ASCII
// digits (what follows them is ignored); each number at most 4294967295. Anything else gives
// none.
std::optional<VersionTriple> parse_version(std::string_view text);

// The leading run of ASCII digits 0-9 of the text (empty when it starts with anything else).
std::string leading_ascii_digits(std::string_view text);

}  // namespace quelt::host
