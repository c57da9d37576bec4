/*
 * Checks the reading of minisign key and signature files and the verification of data against
 * them. The files come from the real minisign tool, with new keys for each test, and are then
 * altered to reach the separate errors.
 */
#include <quelt/host/minisign.hpp>

#include <gtest/gtest.h>

#include "minisign_keys.hpp"

namespace quelt::host {
namespace {

// Two key pairs are made, and `key_` is the public half of the first. Whatever `other_` signs must
// therefore be refused.
class Minisign : public ::testing::Test {
 protected:
  void SetUp() override {
    // The assertion stops a test whose keys could not be made, for instance because the minisign
    // tool is not installed.
    ASSERT_TRUE(keys_.make(folder_, "release"));
    ASSERT_TRUE(other_.make(folder_, "other"));
    auto key = read_minisign_public_key(keys_.public_key_file());
    ASSERT_TRUE(key) << key.error();
    key_ = *key;
  }

  // Joins reading and verifying in one result, so the table can expect a single error text
  // whichever of the two steps fails.
  core::Result<void, std::string> verify(const std::string& signature_file, std::string_view data) {
    auto signature = read_minisign_signature(signature_file);
    if (!signature) return core::unexpected(signature.error());
    return verify_minisign(key_, *signature, data);
  }

  core::testing::TemporaryFolder folder_;
  testing::MinisignKeys keys_;
  testing::MinisignKeys other_;
  MinisignPublicKey key_;
};

// Changes one bit and keeps the length, so only the content differs from what was signed. The text
// must not be empty.
std::string flip_last_byte(std::string text) {
  text.back() = static_cast<char>(text.back() ^ 1);
  return text;
}

TEST_F(Minisign, TheSignatureTable) {
  const std::string data = "the release's bytes\n\x00\xff";
  const std::string signed_file = keys_.sign(data, "timestamp:1 file:quelt-desktop");
  ASSERT_FALSE(signed_file.empty());
  std::string changed_comment = signed_file;
  // The 18 characters are the length of "file:quelt-desktop". The data and its own signature stay
  // intact, so only the signature over the trusted comment can fail.
  changed_comment.replace(changed_comment.find("file:quelt-desktop"), 18, "file:something-else");

  struct Case {
    std::string name;
    std::string signature;
    std::string data;
    std::string error;  // empty: verifies
  };
  const std::vector<Case> cases = {
      {"valid", signed_file, data, ""},
      {"valid, legacy", keys_.sign(data, "legacy", true), data, ""},
      {"another key", other_.sign(data, "timestamp:1"), data, "the update is signed with another key"},
      {"flipped byte", signed_file, flip_last_byte(data), "the update's signature does not match it"},
      {"flipped byte, legacy", keys_.sign(data, "legacy", true), flip_last_byte(data),
       "the update's signature does not match it"},
      {"flipped trusted comment", changed_comment, data, "the update's trusted comment does not match its signature"},
      {"empty data", keys_.sign("", "empty"), "", ""},
      {"no signature", "", data, "the update's signature cannot be read"},
      {"three lines", signed_file.substr(0, signed_file.rfind("trusted comment")), data,
       "the update's signature cannot be read"},
      {"not base64", "untrusted comment: x\n!!!!\ntrusted comment: y\n!!!!\n", data,
       "the update's signature cannot be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto verified = verify(c.signature, c.data);
    // A success is turned into the empty text, which is how the table marks a case that verifies.
    EXPECT_EQ(verified ? std::string() : verified.error(), c.error);
  }
}

TEST_F(Minisign, PublicKeyFiles) {
  EXPECT_TRUE(read_minisign_public_key(other_.public_key_file()));
  std::string file = keys_.public_key_file();
  // Cutting after the first line break leaves the key line alone.
  EXPECT_FALSE(read_minisign_public_key(file.substr(file.find('\n') + 1)));  // no comment line
  EXPECT_FALSE(read_minisign_public_key("untrusted comment: k\nRWQ=\n"));    // too short
  EXPECT_FALSE(read_minisign_public_key(file + "extra line\n"));
}

}  // namespace
}  // namespace quelt::host
