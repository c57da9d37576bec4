/*
 * Reads a version text as three 32-bit numbers, giving no value for text of another shape. The
 * text is trimmed and split at dots into exactly three parts. The first two must be numbers
 * throughout, while the third counts only its leading digits.
 */
#include <quelt/host/package_version.hpp>
#include <quelt/host/unicode_space.hpp>

#include <limits>
#include <vector>

namespace quelt::host {

namespace {
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// One or more ASCII digits and nothing else, fitting in 32 bits.
std::optional<std::uint32_t> digits_value(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (!is_digit(c)) return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so the 64-bit value can't wrap however long the text is.
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::optional<std::uint32_t> leading_number(std::string_view part) {
  // One plus sign is dropped: "+1" reads as 1, while "+" and "++1" fail in digits_value.
  if (part.starts_with('+')) part.remove_prefix(1);
  return digits_value(part);
}

std::vector<std::string_view> split_at_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  for (std::size_t dot; (dot = text.find('.')) != std::string_view::npos; text.remove_prefix(dot + 1)) {
    parts.push_back(text.substr(0, dot));
  }
  // The rest is pushed even when empty, so "1.2." has three parts and fails later, on its empty
  // patch.
  parts.push_back(text);
  return parts;
}
}  // namespace

std::string leading_ascii_digits(std::string_view text) {
  std::size_t end = 0;
  while (end < text.size() && is_digit(text[end])) ++end;
  return std::string(text.substr(0, end));
}

std::optional<VersionTriple> parse_version(std::string_view text) {
  const std::vector<std::string_view> parts = split_at_dots(trim_unicode_space(text));
  // "0.3.0-rc.1" gives four parts and ends here.
  if (parts.size() != 3) return std::nullopt;
  const std::optional<std::uint32_t> major = leading_number(parts[0]);
  const std::optional<std::uint32_t> minor = leading_number(parts[1]);
  // "0-beta" gives 0, but a part without a leading digit gives an empty text and fails.
  const std::optional<std::uint32_t> patch = digits_value(leading_ascii_digits(parts[2]));
  if (!major || !minor || !patch) return std::nullopt;
  return VersionTriple{*major, *minor, *patch};
}

}  // namespace quelt::host
