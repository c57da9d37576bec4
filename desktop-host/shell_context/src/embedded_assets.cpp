/*
 * Looks files up in the constant tables by binary search and decompresses one anew at each
 * request, so nothing is cached or shared between calls.
 */
#include <brotli/decode.h>

#include <algorithm>
#include <quelt/host/embedded_assets.hpp>

namespace quelt::host {

const EmbeddedFile* EmbeddedAssets::find(std::string_view path) const {
  // Gives the first path not below the key, which may be a different file or the end; hence the
  // check for equality. The tables must stay sorted in the same byte order.
  auto found = std::lower_bound(assets_.files.begin(), assets_.files.end(), path,
                                [](const EmbeddedFile& file, std::string_view key) { return file.path < key; });
  if (found == assets_.files.end() || found->path != path) return nullptr;
  return &*found;
}

std::optional<std::string> EmbeddedAssets::get(std::string_view path) const {
  const EmbeddedFile* file = find(path);
  if (!file) return std::nullopt;
  std::string bytes(file->size, '\0');
  // Goes in as the room in the buffer and comes back as the bytes written, so a shorter result is
  // caught below.
  std::size_t decoded = bytes.size();
  const auto result =
      BrotliDecoderDecompress(file->brotli.size(), reinterpret_cast<const std::uint8_t*>(file->brotli.data()),
                              &decoded, reinterpret_cast<std::uint8_t*>(bytes.data()));
  // The tables are made and checked at build time; a mismatch means a broken build.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != file->size) return std::nullopt;
  return bytes;
}

std::optional<std::string> EmbeddedAssets::content_type(std::string_view path) const {
  const EmbeddedFile* file = find(path);
  if (!file) return std::nullopt;
  return std::string(file->mime_type);
}

std::size_t EmbeddedAssets::compressed_size() const {
  std::size_t total = 0;
  for (const auto& file : assets_.files) total += file.brotli.size();
  return total;
}

}  // namespace quelt::host
