#pragma once

// The release manifest of the program's updater:
//   {"version": "0.3.0", "platforms": {"linux-x86_64": {"url": "https://…", "signature": "…"}}}
// where "signature" is the base64 of the release's minisign signature file. Other members
// ("notes", "pub_date", other platforms' entries) are not read.

#include <quelt/base/result.hpp>

#include <string>
#include <string_view>

namespace quelt::host {

struct ReleaseManifest {
  std::string version;
  std::string url;
  std::string signature;  // base64

  bool operator==(const ReleaseManifest&) const = default;
};

// The release for `target`. Fails with "the release manifest cannot be read: <why>".
core::Result<ReleaseManifest, std::string> read_release_manifest(std::string_view body, std::string_view target);

}  // namespace quelt::host
