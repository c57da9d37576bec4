/*
 * Builds the Windows device record from one run of cmd and one environment lookup. The raw output
 * first becomes valid UTF-8, then the text after the marker is trimmed to the build text, and its
 * third dotted piece decides the version name. A step that fails leaves unset only its own value
 * and those derived from it.
 */
#include <quelt/host/windows_device_probe.hpp>
#include <quelt/json/utf8.hpp>

#include <array>
#include <cstdint>
#include <limits>

namespace quelt::host {

namespace {
constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

// The output as UTF-8, each byte that starts no valid character replaced.
std::string lossy_utf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  const char* at = bytes.data();
  const char* const end = at + bytes.size();
  while (at != end) {
    if (static_cast<unsigned char>(*at) < 0x80) {
      text.push_back(*at++);
      continue;
    }
    // When no valid character starts here, the scan moves on by a single byte, so the next byte
    // gets its own chance to start one.
    const int length = core::utf8_sequence_length(at, end);
    if (length > 0) {
      text.append(at, static_cast<std::size_t>(length));
      at += length;
    } else {
      text.append(replacement_character);
      ++at;
    }
  }
  return text;
}

// Digits with an optional leading "+", at least one, fitting 32 bits.
std::optional<std::uint32_t> parse_u32(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked at each digit, so value is at most 4294967295 before the next multiplication and the
    // 64-bit sum can't overflow, however long the text is.
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// The third "."-separated piece (empty pieces count), or none.
std::optional<std::string_view> third_piece(std::string_view text) {
  // For 10.0.19045.3930 the two rounds leave 19045.3930, and the cut at the next dot gives 19045.
  for (int skip = 0; skip < 2; ++skip) {
    auto dot = text.find('.');
    if (dot == std::string_view::npos) return std::nullopt;
    text.remove_prefix(dot + 1);
  }
  return text.substr(0, text.find('.'));
}
}  // namespace

WindowsVersion windows_version_from_ver_output(std::string_view output) {
  const std::string text = lossy_utf8(output);
  constexpr std::string_view marker = "Version ";
  const auto found = text.find(marker);
  if (found == std::string::npos) return {};
  std::string_view rest = std::string_view(text).substr(found + marker.size());
  while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\r' || rest.back() == '\n' || rest.back() == ']')) {
    rest.remove_suffix(1);
  }
  if (rest.empty()) return {};
  WindowsVersion version;
  version.build_text = std::string(rest);
  // An unreadable third piece costs only os_version; build_text is already set.
  if (auto piece = third_piece(rest)) {
    if (auto build = parse_u32(*piece)) version.os_version = *build < 22000 ? "10" : "11";
  }
  return version;
}

DeviceInfo collect_windows_device_info(ProcessRunner& runner, const Environment& environment) {
  DeviceInfo device;
  device.platform = "windows";
  device.os_name = "Windows";
  device.details = {{"arch", "x86_64"}, {"package", "nsis"}};
  constexpr std::array<std::string_view, 2> arguments{"/C", "ver"};
  // A runner that returns none is read as empty output, which holds no marker, so both version
  // fields stay unset.
  const WindowsVersion version = windows_version_from_ver_output(runner.standard_output("cmd", arguments).value_or(""));
  if (version.build_text) device.details.emplace("os_build", *version.build_text);
  device.os_version = version.os_version;
  if (auto name = environment.get("COMPUTERNAME"); name && !name->empty() && core::is_utf8(*name)) {
    device.device_name = std::move(*name);
  }
  return device;
}

}  // namespace quelt::host
