#include <quelt/host/web_text.hpp>

#include <gtest/gtest.h>

namespace quelt::host {
namespace {

TEST(PercentDecode, DecodesWholeEscapesOnly) {
  const std::pair<std::string, std::string> cases[] = {
      {"a%20b", "a b"}, {"%2e%2E", ".."}, {"%", "%"},     {"%2", "%2"},
      {"%zz1", "%zz1"}, {"100%", "100%"}, {"%41%", "A%"}, {"%00", std::string(1, '\0')},
  };
  for (const auto& [text, decoded] : cases) EXPECT_EQ(percent_decode(text), decoded) << text;
}

TEST(VisibleHeaderValue, AllowsTabAndVisibleAsciiOnly) {
  EXPECT_TRUE(is_visible_header_value(""));
  EXPECT_TRUE(is_visible_header_value("bytes=0-1\t ~"));
  for (const std::string& value : {std::string("a\rb"), std::string("a\nb"), std::string("caf\xc3\xa9"),
                                   std::string("\x7f"), std::string(1, '\0'), std::string("\x1f")}) {
    EXPECT_FALSE(is_visible_header_value(value)) << value;
  }
}

}  // namespace
}  // namespace quelt::host
