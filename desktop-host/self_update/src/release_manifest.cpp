/*
 * Turns the body of an update manifest into the version, address and signature of the release for
 * one target. The body is parsed as JSON, the version is read from its top level, and the release
 * is looked up by target under "platforms". The first failure ends the reading, and its text gets
 * a common prefix.
 */
#include <quelt/host/release_manifest.hpp>
#include <quelt/json/json_value.hpp>

namespace quelt::host {

namespace {
// A missing member and one that is not text give the same error. The text is copied out, so it
// outlives the parsed JSON.
core::Result<std::string, std::string> text_member(const core::JsonValue& object, std::string_view key) {
  const core::JsonValue* value = object.find(key);
  if (!value || !value->as_string()) return core::unexpected("no text \"" + std::string(key) + "\"");
  return *value->as_string();
}
}  // namespace

core::Result<ReleaseManifest, std::string> read_release_manifest(std::string_view body, std::string_view target) {
  auto fail = [](std::string why) { return core::unexpected("the release manifest cannot be read: " + why); };
  core::Result<core::JsonValue, core::JsonError> manifest = core::parse_json_value(body);
  if (!manifest) return fail(manifest.error().text());
  core::Result<std::string, std::string> version = text_member(*manifest, "version");
  if (!version) return fail(version.error());
  const core::JsonValue* platforms = manifest->find("platforms");
  // Without "platforms" there is nothing to search, and the answer is the same as for a target
  // that is not listed.
  const core::JsonValue* release = platforms ? platforms->find(target) : nullptr;
  if (!release) return fail("no release for " + std::string(target));
  core::Result<std::string, std::string> url = text_member(*release, "url");
  if (!url) return fail(url.error());
  core::Result<std::string, std::string> signature = text_member(*release, "signature");
  if (!signature) return fail(signature.error());
  return ReleaseManifest{std::move(*version), std::move(*url), std::move(*signature)};
}

}  // namespace quelt::host
