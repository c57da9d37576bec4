/*
 * Runs the ASCII helpers and percent_decode over tables of inputs, with the stress on characters
 * next to the letter ranges, bytes outside ASCII and incomplete escapes.
 */
#include <quelt/base/ascii.hpp>
#include <quelt/base/percent_decode.hpp>

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace quelt::core {
namespace {

TEST(Ascii, LowersTheTwentySixLettersOnly) {
  // '@' and '[' sit directly around A-Z and '`' just before a-z, so a range that is off by one
  // would show here.
  EXPECT_EQ(ascii_lowered("Content-TYPE: Text/HTML; Z@[`"), "content-type: text/html; z@[`");
  // Bytes above 0x7F (here "İ" and "É" in UTF-8) are no letters of ASCII.
  EXPECT_EQ(ascii_lowered("\xC4\xB0\xC3\x89"), "\xC4\xB0\xC3\x89");
  // The counter is an int because a char could not reach 256. For 'A', 65 + 32 gives 97, which is
  // 'a'.
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    const bool upper = c >= 'A' && c <= 'Z';
    EXPECT_EQ(ascii_lower(c), upper ? static_cast<char>(byte + 32) : c) << byte;
  }
}

TEST(Ascii, ComparesWithoutCase) {
  struct Case {
    std::string_view a, b;
    bool equal, starts;
  };
  const Case cases[] = {
      {"Content-Type", "content-type", true, true}, {"HTTPS://x", "https://", false, true},
      {"http", "https", false, false},              {"", "", true, true},
      {"file:", "FILE:", true, true},               {"\xC3\x89", "\xC3\xA9", false, false},
      {"a", "", false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ascii_case_blind_equal(c.a, c.b), c.equal) << c.a << " " << c.b;
    EXPECT_EQ(ascii_case_blind_starts_with(c.a, c.b), c.starts) << c.a << " " << c.b;
  }
}

TEST(Ascii, TokensAreLettersDigitsAndTheMarks) {
  for (std::string_view token : {"GET", "x-quelt-client", "!#$%&'*+-.^_`|~", "a1"}) EXPECT_TRUE(is_token(token)) << token;
  for (std::string_view other : {"", "two words", "a:b", "a\tb", "caf\xC3\xA9", "(x)", "a/b", "\"q\""}) {
    EXPECT_FALSE(is_token(other)) << other;
  }
}

TEST(PercentDecode, DecodesWholeEscapesOnly) {
  // A malformed escape stays as written while whole ones around it are decoded: "%41%" gives "A%".
  // The "%00" case builds its expected string by length, since a literal would stop at the zero
  // byte.
  const std::pair<std::string, std::string> cases[] = {
      {"a%20b", "a b"}, {"%2e%2E", ".."}, {"%", "%"},     {"%2", "%2"},
      {"%zz1", "%zz1"}, {"100%", "100%"}, {"%41%", "A%"}, {"%00", std::string(1, '\0')},
      {"/a%2Fb%20c", "/a/b c"}, {"/bad%2", "/bad%2"}, {"/bad%zz", "/bad%zz"},
  };
  for (const auto& [text, decoded] : cases) EXPECT_EQ(percent_decode(text), decoded) << text;
}

}  // namespace
}  // namespace quelt::core
