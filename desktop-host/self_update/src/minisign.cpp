#include <quelt/host/minisign.hpp>

#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace quelt::host {

namespace {
using core::unexpected;

constexpr std::string_view unreadable_key = "the update key cannot be read";
constexpr std::string_view unreadable_signature = "the update's signature cannot be read";
constexpr std::string_view trusted_prefix = "trusted comment: ";

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& to, std::string_view from) {
  std::copy_n(reinterpret_cast<const std::uint8_t*>(from.data()), N, to.begin());
}

struct KeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

bool ed25519_verifies(const MinisignPublicKey& key, const std::uint8_t* signature, std::string_view message) {
  std::unique_ptr<EVP_PKEY, KeyDeleter> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.key.data(), key.key.size()));
  std::unique_ptr<EVP_MD_CTX, MdDeleter> context(EVP_MD_CTX_new());
  if (!pkey || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) {
    return false;
  }
  return EVP_DigestVerify(context.get(), signature, 64, reinterpret_cast<const unsigned char*>(message.data()),
                          message.size()) == 1;
}

std::string blake2b512(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), digest, &length, EVP_blake2b512(), nullptr);
  return std::string(reinterpret_cast<const char*>(digest), length);
}
}  // namespace

core::Result<std::string, std::string> decode_base64(std::string_view text) {
  std::unique_ptr<EVP_ENCODE_CTX, decltype(&EVP_ENCODE_CTX_free)> context(EVP_ENCODE_CTX_new(), EVP_ENCODE_CTX_free);
  if (!context) return unexpected(std::string("out of memory"));
  std::string out((text.size() / 4 + 1) * 3, '\0');
  EVP_DecodeInit(context.get());
  int written = 0;
  int last = 0;
  auto* to = reinterpret_cast<unsigned char*>(out.data());
  if (EVP_DecodeUpdate(context.get(), to, &written, reinterpret_cast<const unsigned char*>(text.data()),
                       static_cast<int>(text.size())) < 0 ||
      EVP_DecodeFinal(context.get(), to + written, &last) != 1) {
    return unexpected(std::string("not base64"));
  }
  out.resize(static_cast<std::size_t>(written + last));
  return out;
}

core::Result<MinisignPublicKey, std::string> read_minisign_public_key(std::string_view file) {
  const std::vector<std::string_view> lines = lines_of(file);
  if (lines.size() != 2 || !lines[0].starts_with("untrusted comment: ")) return unexpected(std::string(unreadable_key));
  core::Result<std::string, std::string> bytes = decode_base64(lines[1]);
  if (!bytes || bytes->size() != 42 || !bytes->starts_with("Ed")) return unexpected(std::string(unreadable_key));
  MinisignPublicKey key;
  copy_into(key.key_id, std::string_view(*bytes).substr(2, 8));
  copy_into(key.key, std::string_view(*bytes).substr(10, 32));
  return key;
}

core::Result<MinisignSignature, std::string> read_minisign_signature(std::string_view file) {
  const std::vector<std::string_view> lines = lines_of(file);
  if (lines.size() != 4 || !lines[0].starts_with("untrusted comment: ") || !lines[2].starts_with(trusted_prefix)) {
    return unexpected(std::string(unreadable_signature));
  }
  core::Result<std::string, std::string> first = decode_base64(lines[1]);
  core::Result<std::string, std::string> global = decode_base64(lines[3]);
  if (!first || !global || first->size() != 74 || global->size() != 64) {
    return unexpected(std::string(unreadable_signature));
  }
  MinisignSignature signature;
  const std::string_view algorithm = std::string_view(*first).substr(0, 2);
  if (algorithm != "Ed" && algorithm != "ED") return unexpected(std::string(unreadable_signature));
  signature.prehashed = algorithm == "ED";
  copy_into(signature.key_id, std::string_view(*first).substr(2, 8));
  copy_into(signature.signature, std::string_view(*first).substr(10, 64));
  signature.trusted_comment = std::string(lines[2].substr(trusted_prefix.size()));
  copy_into(signature.global_signature, *global);
  return signature;
}

core::Result<void, std::string> verify_trusted_comment(const MinisignPublicKey& key,
                                                       const MinisignSignature& signature) {
  if (signature.key_id != key.key_id) return unexpected(std::string("the update is signed with another key"));
  std::string signed_comment(reinterpret_cast<const char*>(signature.signature.data()), signature.signature.size());
  signed_comment += signature.trusted_comment;
  if (!ed25519_verifies(key, signature.global_signature.data(), signed_comment)) {
    return unexpected(std::string("the update's trusted comment does not match its signature"));
  }
  return {};
}

core::Result<void, std::string> verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                                                std::string_view data) {
  if (signature.key_id != key.key_id) return unexpected(std::string("the update is signed with another key"));
  const std::string digest = signature.prehashed ? blake2b512(data) : std::string();
  if (!ed25519_verifies(key, signature.signature.data(), signature.prehashed ? std::string_view(digest) : data)) {
    return unexpected(std::string("the update's signature does not match it"));
  }
  return verify_trusted_comment(key, signature);
}

}  // namespace quelt::host
