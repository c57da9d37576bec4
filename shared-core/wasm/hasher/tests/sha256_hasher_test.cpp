/*
 * Checks the hasher against known digests, then against itself: the same message fed whole, in two
 * slices and byte by byte must give one digest. The second test relies on the first, since its
 * reference value comes from the hasher too.
 */
#include <quelt/wasm/sha256_hasher.hpp>

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace quelt::core {
namespace {

// Borrows the text without copying, so the text must outlive the span.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string digest_of(std::string_view text) {
  Sha256Hasher hasher;
  hasher.update(bytes_of(text));
  return hex_digest(hasher.finish());
}

struct Vector {
  std::string message;
  std::string digest;
};

// The examples of FIPS 180-4 and the usual long message.
TEST(Sha256Hasher, GivesTheStandardDigests) {
  const Vector vectors[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  // A failure prints the size, not the message, which can be a million bytes.
  for (const Vector& v : vectors) EXPECT_EQ(digest_of(v.message), v.digest) << v.message.size() << " bytes";
}

// Around the padding's edges (55, 56, 63, 64 bytes) and across block boundaries, every way
// of cutting the message in two, and byte by byte, gives the one-piece digest.
TEST(Sha256Hasher, DigestDoesNotDependOnHowTheMessageIsCut) {
  std::string message;
  // 37 is odd, so these 200 values are distinct modulo 256 and a misplaced or repeated byte alters
  // the message.
  for (int i = 0; i < 200; ++i) message.push_back(static_cast<char>(i * 37 + 11));
  // 119 is 64 + 55, the longest message whose padding still fits in its second block.
  for (std::size_t size : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 119u, 128u, 200u}) {
    const std::string_view part = std::string_view(message).substr(0, size);
    const std::string whole = digest_of(part);
    // Cuts at 0 and at `size` make one of the slices empty.
    for (std::size_t cut = 0; cut <= size; ++cut) {
      Sha256Hasher hasher;
      hasher.update(bytes_of(part.substr(0, cut)));
      hasher.update(bytes_of(part.substr(cut)));
      ASSERT_EQ(hex_digest(hasher.finish()), whole) << size << " bytes cut at " << cut;
    }
    Sha256Hasher bytewise;
    for (char c : part) bytewise.update(bytes_of(std::string_view(&c, 1)));
    EXPECT_EQ(hex_digest(bytewise.finish()), whole) << size << " bytes one by one";
  }
}

}  // namespace
}  // namespace quelt::core
