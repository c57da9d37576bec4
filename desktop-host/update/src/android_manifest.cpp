/*
 * Reads the manifest's bytes as one JSON record and passes the reader's error on unchanged.
 */
#include <quelt/host/android_manifest.hpp>

namespace quelt::host {

core::Result<AndroidManifest, core::JsonError> parse_android_manifest(std::string_view body) {
  return core::read_json_bytes<AndroidManifest>(body);
}

}  // namespace quelt::host
