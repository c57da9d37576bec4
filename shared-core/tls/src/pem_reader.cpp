#include <quelt/tls/pem_reader.hpp>

#include <array>
#include <cstdint>

namespace quelt::core {
namespace {

constexpr std::string_view begin_prefix = "-----BEGIN ";
constexpr std::string_view end_prefix = "-----END ";
constexpr std::string_view dashes = "-----";

// Takes one line off `text`, without its line end (LF or CRLF).
std::string_view take_line(std::string_view& text) {
  std::size_t end = text.find('\n');
  std::string_view line = text.substr(0, end);
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// The label of a "-----<prefix><label>-----" line.
std::optional<std::string_view> boundary_label(std::string_view line, std::string_view prefix) {
  if (line.size() < prefix.size() + dashes.size() || !line.starts_with(prefix) || !line.ends_with(dashes)) {
    return std::nullopt;
  }
  return line.substr(prefix.size(), line.size() - prefix.size() - dashes.size());
}

constexpr std::array<std::int8_t, 256> base64_values = [] {
  std::array<std::int8_t, 256> values{};
  values.fill(-1);
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < alphabet.size(); ++i)
    values[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
  return values;
}();

// Standard base64 with "=" padding; blanks, tabs and line ends between symbols are skipped.
std::optional<std::string> decode_base64(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 3 / 4);
  std::uint32_t bits = 0;
  int count = 0;
  int padding = 0;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    if (c == '=') {
      ++padding;
      continue;
    }
    std::int8_t value = base64_values[static_cast<unsigned char>(c)];
    if (value < 0 || padding > 0) return std::nullopt;
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    if (++count == 4) {
      out.push_back(static_cast<char>(bits >> 16));
      out.push_back(static_cast<char>((bits >> 8) & 0xFF));
      out.push_back(static_cast<char>(bits & 0xFF));
      bits = 0;
      count = 0;
    }
  }
  // A final group of two or three symbols needs the padding that completes it to four.
  if (count == 1 || (count == 0 && padding != 0) || (count != 0 && count + padding != 4)) return std::nullopt;
  if (count == 2) {
    if ((bits & 0xF) != 0) return std::nullopt;
    out.push_back(static_cast<char>(bits >> 4));
  } else if (count == 3) {
    if ((bits & 0x3) != 0) return std::nullopt;
    out.push_back(static_cast<char>(bits >> 10));
    out.push_back(static_cast<char>((bits >> 2) & 0xFF));
  }
  return out;
}

}  // namespace

Result<std::optional<PemSection>, MalformedPem> PemReader::next() {
  while (!rest_.empty()) {
    auto label = boundary_label(take_line(rest_), begin_prefix);
    if (!label) continue;
    const char* body_start = rest_.data();
    for (;;) {
      if (rest_.empty()) return unexpected(MalformedPem{});
      const char* line_start = rest_.data();
      auto end_label = boundary_label(take_line(rest_), end_prefix);
      if (end_label && *end_label == *label) {
        auto contents = decode_base64(std::string_view(body_start, static_cast<std::size_t>(line_start - body_start)));
        if (!contents) return unexpected(MalformedPem{});
        return std::optional<PemSection>(PemSection{std::string(*label), std::move(*contents)});
      }
    }
  }
  return std::optional<PemSection>();
}

}  // namespace quelt::core
