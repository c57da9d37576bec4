#pragma once

// Sha256Hasher: the streaming SHA-256 digest of FIPS 180-4. Whole 64-byte blocks are
// compressed straight from the caller's bytes; at most 63 bytes wait in the buffer, so a file
// fed in slices is never held whole.

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace quelt::core {

class Sha256Hasher {
 public:
  using Digest = std::array<std::uint8_t, 32>;

  // Appends the bytes to the message.
  void update(std::span<const std::uint8_t> bytes);
  // Pads the message and gives its digest; the hasher is spent afterwards.
  Digest finish();

 private:
  void compress(const std::uint8_t* block);

  std::array<std::uint32_t, 8> state_ = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                         0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::array<std::uint8_t, 64> buffer_{};
  std::size_t buffered_ = 0;
  std::uint64_t blocks_ = 0;  // compressed so far
};

// Two lower-case hexadecimal digits per byte, in byte order.
std::string hex_digest(const Sha256Hasher::Digest& digest);

}  // namespace quelt::core
