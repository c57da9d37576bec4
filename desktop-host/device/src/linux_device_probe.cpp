/*
 * Turns os-release text and the other findings of the probe into a device record in two stages.
 * parse_os_release cuts the text into lines and keeps whatever unquote can decode, even an empty
 * value; linux_device_info then passes each finding through usable, which drops what is empty or
 * not UTF-8.
 */
#include <quelt/host/linux_device_probe.hpp>
#include <quelt/json/utf8.hpp>

namespace quelt::host {

namespace {
// A shell-style value: bare, '...' taken as it stands, or "..." with \", \\, \$ and \`.
std::optional<std::string> unquote(std::string_view value) {
  if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
    return std::string(value.substr(1, value.size() - 2));
  }
  if (value.empty() || value.front() != '"') {
    if (value.find_first_of("\"'\\") != std::string_view::npos) return std::nullopt;
    return std::string(value);
  }
  // A lone double quote is both the first and the last character, so the length is checked before
  // two characters are cut off.
  if (value.size() < 2 || value.back() != '"') return std::nullopt;
  std::string text;
  std::string_view inner = value.substr(1, value.size() - 2);
  for (std::size_t i = 0; i < inner.size(); ++i) {
    char c = inner[i];
    // A backslash before any other character stays in the text: "a\nb" in the file yields a,
    // backslash, n, b.
    if (c == '\\' && i + 1 < inner.size() && std::string_view("\"\\$`").find(inner[i + 1]) != std::string_view::npos) {
      c = inner[++i];
    } else if (c == '"') {
      return std::nullopt;
    }
    text.push_back(c);
  }
  return text;
}

std::optional<std::string> usable(std::optional<std::string> text) {
  if (!text || text->empty() || !core::is_utf8(*text)) return std::nullopt;
  return text;
}
}  // namespace

OsRelease parse_os_release(std::string_view text) {
  OsRelease release;
  while (!text.empty()) {
    const auto line_end = text.find('\n');
    std::string_view line = text.substr(0, line_end);
    // On a last line without a newline, npos + 1 would wrap to 0, remove nothing and loop forever.
    text.remove_prefix(line_end == std::string_view::npos ? text.size() : line_end + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    const auto equals = line.find('=');
    if (line.starts_with('#') || equals == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, equals);
    auto value = unquote(line.substr(equals + 1));
    // A malformed value leaves an earlier assignment of the same key in force.
    if (!value) continue;
    if (key == "NAME") release.name = std::move(value);
    if (key == "VERSION_ID") release.version_id = std::move(value);
  }
  return release;
}

DeviceInfo linux_device_info(std::optional<std::string> host_name, const OsRelease& release,
                             std::optional<std::string> machine) {
  DeviceInfo device;
  device.platform = "linux";
  device.device_name = usable(std::move(host_name));
  device.os_name = usable(release.name);
  device.os_version = usable(release.version_id);
  device.details.emplace("package", "deb");
  if (auto arch = usable(std::move(machine))) device.details.emplace("arch", std::move(*arch));
  return device;
}

}  // namespace quelt::host
