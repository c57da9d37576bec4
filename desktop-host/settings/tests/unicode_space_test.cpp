#include <gtest/gtest.h>

#include <quelt/host/unicode_space.hpp>

namespace quelt::host {
namespace {

TEST(TrimUnicodeSpace, BothEndsOnlyAndNeverBrokenBytes) {
  struct Case {
    std::string_view text, trimmed;
  };
  const Case cases[] = {
      {"", ""},
      {" \t\n\v\f\r", ""},
      {"  a b  ", "a b"},
      {"\u00a0x\u2003", "x"},
      {"\u0085\u2028\u2029\u202f\u205f\u3000\u1680x\u200a", "x"},
      {"x\u200b", "x\u200b"},      // a zero-width space is no white space
      {"\xa0x\xc2", "\xa0x\xc2"},  // stray bytes stay
      {"\xc2\xa0\xc2", "\xc2"},    // a truncated character after a space
      {"\u00e9 ", "\u00e9"},
  };
  for (const Case& c : cases) EXPECT_EQ(trim_unicode_space(c.text), c.trimmed) << c.text;
}

}  // namespace
}  // namespace quelt::host
