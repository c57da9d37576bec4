#include <quelt/host/minisign.hpp>
#include <quelt/host/release_manifest.hpp>
#include <quelt/host/signed_release.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>

// The updater's outside files: crash freedom. A signature that reads is verified against a
// fixed key (it never matches, but the check must not fault); a trusted comment that names a
// release is checked against an offer.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)quelt::host::read_release_manifest(text, "linux-x86_64");
  (void)quelt::host::read_minisign_public_key(text);
  if (auto release = quelt::host::read_signed_release(text)) {
    (void)quelt::host::check_signed_release(*release, "0.3.0", "linux-x86_64", "0.2.0");
  }
  auto signature = quelt::host::read_minisign_signature(text);
  if (signature) (void)quelt::host::verify_minisign(quelt::host::MinisignPublicKey{}, *signature, text);
  return 0;
}
