#pragma once

// What a release's signature vouches for besides its bytes: the trusted comment names the
// release's version and the platform it is built for, so that a genuinely signed release can
// be offered neither as another version nor to another platform. The comment is fields
// "name:value" apart by tabs or blanks, as the signing tool writes its own ("timestamp:…",
// "file:…"); a release's comment holds "version:<version>" and "target:<target>" once each,
// e.g. "timestamp:1700000000\tfile:quelt-desktop\tversion:0.3.0\ttarget:linux-x86_64".
// Other fields are not read. Nothing here checks a signature: read only a comment that
// verify_trusted_comment (minisign.hpp) accepted.

#include <quelt/base/result.hpp>

#include <string>
#include <string_view>

namespace quelt::host {

struct SignedRelease {
  std::string version;
  std::string target;

  bool operator==(const SignedRelease&) const = default;
};

// Fails with "the update's trusted comment does not name its version and target".
core::Result<SignedRelease, std::string> read_signed_release(std::string_view trusted_comment);

// The signed release is what was offered (`offered_version`, the manifest's text exactly), for
// this build's `target`, and newer than `running_version` (as version triples). Fails with
// "the update is signed as version <v>, not <offered>", "the update is signed for <t>, not
// <target>" or "the update's version <v> is not newer than <running>".
core::Result<void, std::string> check_signed_release(const SignedRelease& release, std::string_view offered_version,
                                                     std::string_view target, std::string_view running_version);

}  // namespace quelt::host
