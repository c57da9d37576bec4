#pragma once

// The front end's build output as the program embeds it: constant tables made when the
// program is built, referenced and never copied.

#include <cstddef>
#include <span>
#include <string_view>

namespace quelt::host {

struct EmbeddedFile {
  std::string_view path;  // absolute site path, "/index.html"
  std::string_view mime_type;
  std::size_t size = 0;  // uncompressed
  std::string_view brotli;
};

// The content-security-policy hashes of one page's inline scripts.
struct PageScriptHashes {
  std::string_view path;
  std::span<const std::string_view> hashes;
};

struct FrontendAssets {
  std::span<const EmbeddedFile> files;  // sorted by path, byte by byte
  // One per script file: "'sha256-<base64 digest>'", a content-security-policy source.
  std::span<const std::string_view> script_hashes;
  std::span<const PageScriptHashes> page_script_hashes;
};

// The generated tables of the front end's build (linked from quelt_host_frontend_assets).
FrontendAssets embedded_frontend_assets();

}  // namespace quelt::host
