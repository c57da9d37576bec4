#pragma once

// Signatures in the minisign format, Ed25519 checked with OpenSSL. A public-key file is an
// untrusted comment line and a base64 line ("Ed", the 8-byte key id, the 32-byte key); a
// signature file is an untrusted comment line, a base64 line (the algorithm, "Ed" over the
// data itself or "ED" over its BLAKE2b-512 digest, the key id, the 64-byte signature), the
// line "trusted comment: <text>" and a base64 line of the signature over the first signature
// and the text. Readers take outside text and fail with a plain text; nothing is trusted
// before verify_minisign succeeded.

#include <quelt/base/result.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quelt::host {

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
  bool prehashed = false;  // "ED"
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// "the update key cannot be read" on anything else.
core::Result<MinisignPublicKey, std::string> read_minisign_public_key(std::string_view file);
// "the update's signature cannot be read" on anything else.
core::Result<MinisignSignature, std::string> read_minisign_signature(std::string_view file);

// The trusted comment alone, which needs no data: fails with "the update is signed with another
// key" or "the update's trusted comment does not match its signature".
core::Result<void, std::string> verify_trusted_comment(const MinisignPublicKey& key,
                                                       const MinisignSignature& signature);

// The data and the trusted comment. Fails with "the update is signed with another key", "the
// update's signature does not match it" or "the update's trusted comment does not match its
// signature".
core::Result<void, std::string> verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                                                std::string_view data);

// Standard base64 as OpenSSL reads it (line ends allowed); fails with "not base64".
core::Result<std::string, std::string> decode_base64(std::string_view text);

}  // namespace quelt::host
