/*
 * Pins how bytes that are not valid UTF-8 turn into replacement characters, and how a system error
 * number becomes its message followed by the number.
 */
#include <quelt/process/lossy_text.hpp>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <string_view>

namespace quelt::core {
namespace {

using namespace std::string_literals;

TEST(LossyUtf8, ReplacesEachInvalidSequence) {
  struct Case {
    // Held as std::string so that the case with an embedded NUL keeps all three of its bytes.
    std::string bytes;
    std::string text;
  };
  // Each bad byte here gives its own U+FFFD: C0 AF gives two, ED A0 80 gives three.
  const Case cases[] = {
      {"", ""},
      {"plain/ascii.pem", "plain/ascii.pem"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      // An overlong form and an encoded surrogate are not valid UTF-8.
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"x\0y"s, "x\0y"s},
  };
  for (const Case& c : cases) EXPECT_EQ(lossy_utf8(c.bytes), c.text) << c.bytes;
}

TEST(OsErrorText, NamesTheSystemMessageAndTheNumber) {
  EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(EACCES), "Permission denied (os error 13)");
}

}  // namespace
}  // namespace quelt::core
