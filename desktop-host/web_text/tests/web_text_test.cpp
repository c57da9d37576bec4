/*
 * Probes the edges of the allowed range: space and tilde pass, 0x1f and 0x7f fail.
 */
#include <quelt/host/web_text.hpp>

#include <gtest/gtest.h>

namespace quelt::host {
namespace {

TEST(VisibleHeaderValue, AllowsTabAndVisibleAsciiOnly) {
  EXPECT_TRUE(is_visible_header_value(""));
  EXPECT_TRUE(is_visible_header_value("bytes=0-1\t ~"));
  // The count constructor is needed for NUL, since a plain literal would end there.
  for (const std::string& value : {std::string("a\rb"), std::string("a\nb"), std::string("caf\xc3\xa9"),
                                   std::string("\x7f"), std::string(1, '\0'), std::string("\x1f")}) {
    EXPECT_FALSE(is_visible_header_value(value)) << value;
  }
}

}  // namespace
}  // namespace quelt::host
