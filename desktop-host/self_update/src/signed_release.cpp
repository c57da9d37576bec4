/*
 * Reads the version and target out of a release's signed comment and decides whether they fit the
 * offer. The reading comes first and insists that both are named exactly once. The decision then
 * compares them with the manifest's version, this build's target and the running version.
 */
#include <quelt/host/package_version.hpp>
#include <quelt/host/signed_release.hpp>

#include <optional>

namespace quelt::host {

namespace {
using core::unexpected;

constexpr std::string_view unnamed = "the update's trusted comment does not name its version and target";

bool is_separator(char c) { return c == '\t' || c == ' '; }
}  // namespace

// From "timestamp:1700000000\tfile:quelt-desktop\tversion:0.3.0\ttarget:linux-x86_64" this takes
// 0.3.0 and linux-x86_64 and passes over the other fields.
core::Result<SignedRelease, std::string> read_signed_release(std::string_view trusted_comment) {
  std::optional<std::string> version;
  std::optional<std::string> target;
  while (!trusted_comment.empty()) {
    std::size_t end = 0;
    while (end < trusted_comment.size() && !is_separator(trusted_comment[end])) ++end;
    const std::string_view field = trusted_comment.substr(0, end);
    // Skips the separator too, except after the last field, which has none. Two separators in a
    // row give an empty field, which has no colon and is ignored.
    trusted_comment.remove_prefix(end < trusted_comment.size() ? end + 1 : end);
    // Only the first colon divides the field, so a value may contain colons itself.
    const std::size_t colon = field.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view name = field.substr(0, colon);
    std::optional<std::string>* slot = name == "version" ? &version : name == "target" ? &target : nullptr;
    if (!slot) continue;
    // A field named twice leaves it open which one was meant.
    if (slot->has_value() || colon + 1 == field.size()) return unexpected(std::string(unnamed));
    *slot = std::string(field.substr(colon + 1));
  }
  if (!version || !target) return unexpected(std::string(unnamed));
  return SignedRelease{std::move(*version), std::move(*target)};
}

core::Result<void, std::string> check_signed_release(const SignedRelease& release, std::string_view offered_version,
                                                     std::string_view target, std::string_view running_version) {
  // The texts must be identical: a comment naming 0.3.1 does not fit an offer of 0.3.0, although
  // it is newer.
  if (release.version != offered_version) {
    return unexpected("the update is signed as version " + release.version + ", not " + std::string(offered_version));
  }
  if (release.target != target) {
    return unexpected("the update is signed for " + release.target + ", not " + std::string(target));
  }
  const std::optional<VersionTriple> signed_version = parse_version(release.version);
  const std::optional<VersionTriple> running = parse_version(running_version);
  // A version that cannot be parsed is refused like an old one, since it cannot be shown to be
  // newer.
  if (!signed_version || !running || *signed_version <= *running) {
    return unexpected("the update's version " + release.version + " is not newer than " +
                      std::string(running_version));
  }
  return {};
}

}  // namespace quelt::host
