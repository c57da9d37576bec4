/*
 * Checks the codec against known pairs in both directions, on round trips over runs of rising byte
 * values, and on refused texts whose whole error message must match.
 */
#include <quelt/host/base64.hpp>

#include <gtest/gtest.h>

#include <string>

namespace quelt::host {
namespace {

TEST(Base64, EncodesWithPaddingAndDecodesBack) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  // The explicit lengths matter for bytes written as escapes: without one, the string starting
  // with \x00 would be empty. Those three bytes split into 0, 15, 63 and 62, which reaches both
  // ends of the alphabet.
  const Case cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foobar", "Zm9vYmFy"},
      {std::string("\x00\xff\xfe", 3), "AP/+"},
      {std::string("\xfb\xff", 2), "+/8="},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base64_encode(c.bytes), c.text);
    auto decoded = base64_decode(c.text);
    // The message is evaluated only on failure, so error() is not called on a decoded value.
    ASSERT_TRUE(decoded) << c.text << ": " << decoded.error();
    EXPECT_EQ(*decoded, c.bytes);
  }
}

TEST(Base64, EveryByteValueRoundTrips) {
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  // 37 leaves remainder 1 when divided by 3, so successive lengths (0, 37, 74) go through all
  // three padding forms.
  for (std::size_t length = 0; length <= all.size(); length += 37) {
    auto decoded = base64_decode(base64_encode(all.substr(0, length)));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, all.substr(0, length));
  }
}

TEST(Base64, StrictDecodingRefusesWithTheDecodersTexts) {
  struct Case {
    std::string text;
    std::string error;
  };
  // Some texts break two rules and pin the order of the checks: "Zm9vY===" has five symbols and
  // too much padding, and the length is what gets reported.
  const Case cases[] = {
      {"Zm9v!A==", "Invalid symbol 33, offset 4."},
      {"Zm9v YmFy", "Invalid symbol 32, offset 4."},
      {"Zm9v\nYmFy", "Invalid symbol 10, offset 4."},
      {"Zm-v", "Invalid symbol 45, offset 2."},  // the URL-safe alphabet is not read
      {"Zg=a", "Invalid symbol 97, offset 3."},  // nothing but padding after "="
      {"Z", "Invalid input length: 1"},
      {"Zm9vY", "Invalid input length: 5"},
      {"Zm9vY===", "Invalid input length: 5"},
      {"Zg", "Invalid padding"},   // padding is required
      {"Zg=", "Invalid padding"},  // and complete
      {"Zm8", "Invalid padding"},
      {"Zm8==", "Invalid padding"},
      {"Zm9v=", "Invalid padding"},
      {"Zh==", "Invalid last symbol 104, offset 1."},  // "h" sets bits beyond the one byte
      {"Zm9=", "Invalid last symbol 57, offset 2."},
  };
  for (const Case& c : cases) {
    auto decoded = base64_decode(c.text);
    ASSERT_FALSE(decoded) << c.text;
    EXPECT_EQ(decoded.error(), c.error) << c.text;
  }
}

}  // namespace
}  // namespace quelt::host
