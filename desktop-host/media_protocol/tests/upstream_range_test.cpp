/*
 * Checks upstream_range through the header text it would send, with "416" standing for a refused
 * range. The main table uses media_range_span and covers spacing, unreadable text, reversed ranges
 * and the 64-bit limits; a second test takes the smallest span.
 */
#include <quelt/host/upstream_range.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quelt::host {
namespace {

// The upstream header, or "416".
std::string asked(std::optional<std::string_view> header, std::uint64_t span) {
  const std::optional<UpstreamRange> range = upstream_range(header, span);
  return range ? range->header() : "416";
}

TEST(UpstreamRange, CapsTheFirstRangeAtTheSpan) {
  struct Case {
    std::optional<std::string> header;
    std::string upstream;
  };
  // The cap is start + 4194303, so 1000 gives 4195303. An unreadable start discards the whole
  // header, while an unreadable end only leaves the range open: "abc-20" reads as the default,
  // "10-abc" as 10 onwards. 18446744073709547520 is 4095 below the 64-bit maximum, so its end
  // stops there instead of wrapping.
  const Case cases[] = {
      {std::nullopt, "bytes=0-4194303"},
      {"bytes=0-", "bytes=0-4194303"},
      {"bytes=0-1023", "bytes=0-1023"},
      {"bytes=1000-", "bytes=1000-4195303"},
      {"bytes=1000-99999999", "bytes=1000-4195303"},
      {"bytes=-500", "bytes=0-4194303"},  // a suffix range reads as the default
      {" bytes=10-20 ", "bytes=10-20"},
      {"\tbytes=10-20\t", "bytes=10-20"},
      {"bytes= 10 - 20 , 30-40", "bytes=10-20"},
      {"bytes=0-10,20-30", "bytes=0-10"},
      {"", "bytes=0-4194303"},
      {"Bytes=10-20", "bytes=0-4194303"},
      {"bytes =10-20", "bytes=0-4194303"},
      {"items=10-20", "bytes=0-4194303"},
      {"bytes=10", "bytes=0-4194303"},
      {"bytes=abc-20", "bytes=0-4194303"},
      {"bytes=-", "bytes=0-4194303"},
      {"bytes=10-abc", "bytes=10-4194313"},
      {"bytes=+10-+20", "bytes=10-20"},
      {"bytes=++10-20", "bytes=0-4194303"},
      {"bytes=-10-20", "bytes=0-4194303"},
      {"bytes=007-", "bytes=7-4194310"},
      {"bytes=100-50", "416"},  // an end before the start
      {"bytes=5-1", "416"},
      {"bytes=5-5", "bytes=5-5"},
      {"bytes=5-1,0-10", "416"},
      {"bytes=18446744073709551615-0", "416"},
      {"bytes=18446744073709551615-", "bytes=18446744073709551615-18446744073709551615"},
      {"bytes=18446744073709547520-", "bytes=18446744073709547520-18446744073709551615"},
      {"bytes=18446744073709551616-", "bytes=0-4194303"},
      {"bytes=5-18446744073709551616", "bytes=5-4194308"},
      {"\xc2\xa0"
       "bytes=1-2\xe3\x80\x80",
       "bytes=1-2"},  // Unicode white space is trimmed too
  };
  for (const Case& c : cases) {
    // The view points into c.header, which outlives the call.
    const std::optional<std::string_view> header = c.header ? std::optional<std::string_view>(*c.header) : std::nullopt;
    EXPECT_EQ(asked(header, media_range_span), c.upstream) << (c.header ? *c.header : "(none)");
  }
}

TEST(UpstreamRange, ASpanOfOneAsksForOneByte) {
  // With a span of 1 nothing is added to the start, so first and last are equal.
  EXPECT_EQ(upstream_range("bytes=9-", 1), (UpstreamRange{9, 9}));
  EXPECT_EQ(upstream_range(std::nullopt, 1), (UpstreamRange{0, 0}));
}

}  // namespace
}  // namespace quelt::host
