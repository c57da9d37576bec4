/*
 * Checks the timestamp reader and writers against tables of literal text and expected values. The
 * reading tests cover accepted forms, then refused ones with the exact error, which pins the order
 * in which faults are found. The formatting test compares both output forms and reads each back,
 * so writer and parser must agree. The last test covers the offset suffix alone, including that a
 * refused offset leaves the string untouched.
 */
#include <quelt/time/timestamp.hpp>

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace quelt::core {
namespace {

// Lets the tables use plain integers: the casts avoid narrowing, which brace initialization
// forbids. Nothing is range-checked, so a wrong number here would be cut to its field without
// notice.
Timestamp at(int year, int month, int day, int hour, int minute, int second, unsigned nanos = 0) {
  using Byte = std::uint8_t;
  return Timestamp{static_cast<std::int32_t>(year),
                   static_cast<Byte>(month),
                   static_cast<Byte>(day),
                   static_cast<Byte>(hour),
                   static_cast<Byte>(minute),
                   static_cast<Byte>(second),
                   nanos};
}

// `expected` is the UTC value, after the offset has been applied.
struct ReadCase {
  std::string_view text;
  Timestamp expected;
};

// Beyond the accepted separators and suffixes, the rows cross day, month and year borders. For
// example, 23:59:59 at -05:45 on 29 February is 1784 minutes into the day, which leaves 344, or
// 05:44, on 1 March. Leap seconds must keep their 60 through an offset shift.
TEST(ParseTimestamp, ReadsTheAcceptedForms) {
  const Timestamp ten = at(2024, 1, 5, 10, 0, 0);
  const ReadCase cases[] = {
      {"2024-01-05T10:00:00Z", ten},
      {"2024-01-05t10:00:00Z", ten},
      {"2024-01-05 10:00:00Z", ten},
      {"2024-01-05T10:00:00z", ten},
      {"2024-01-05T10:00:00+00:00", ten},
      {"2024-01-05T10:00:00-00:00", ten},
      {"2024-01-05T12:00:00+02:00", ten},
      {"2024-01-05T10:00:00Z \t\r\n", ten},
      {"2024-01-05T00:30:00+01:00", at(2024, 1, 4, 23, 30, 0)},
      {"2023-12-31T23:30:00-01:00", at(2024, 1, 1, 0, 30, 0)},
      {"2024-02-29T23:59:59-05:45", at(2024, 3, 1, 5, 44, 59)},
      {"2024-01-05T10:00:00.5Z", at(2024, 1, 5, 10, 0, 0, 500000000)},
      {"2024-01-05T10:00:00.123456789Z", at(2024, 1, 5, 10, 0, 0, 123456789)},
      // Digits past the ninth are dropped, not rounded into it.
      {"2024-01-05T10:00:00.1234567899999Z", at(2024, 1, 5, 10, 0, 0, 123456789)},
      {"2016-12-31T23:59:60Z", at(2016, 12, 31, 23, 59, 60)},
      {"2017-01-01T00:59:60.5+01:00", at(2016, 12, 31, 23, 59, 60, 500000000)},
      {"0000-01-01T00:00:00Z", at(0, 1, 1, 0, 0, 0)},
      {"9999-12-31T23:59:60.999999999Z", at(9999, 12, 31, 23, 59, 60, 999999999)},
      {"2000-02-29T00:00:00Z", at(2000, 2, 29, 0, 0, 0)},
  };
  for (const auto& c : cases) {
    auto read = parse_timestamp(c.text);
    // Stops the test before a failed result is dereferenced below. The streamed message, and with
    // it read.error(), is evaluated only when the check fails.
    ASSERT_TRUE(read) << c.text << ": " << timestamp_error_text(read.error());
    EXPECT_EQ(*read, c.expected) << c.text;
  }
}

// `error` is the fault met first from the left, not merely one that the text contains.
struct FailCase {
  std::string_view text;
  TimestampError error;
};

// Rows are grouped by error. Text that ends early is premature_end, while a wrong character in the
// same place is invalid_characters: "+02" lacks its colon, but "+0200" has a 0 where the colon
// belongs. "24-01-05" fails at its third character, because the year needs four digits.
TEST(ParseTimestamp, RefusesWithTheFirstFault) {
  const FailCase cases[] = {
      {"", TimestampError::premature_end},
      {"2024-01-05", TimestampError::premature_end},
      {"2024-01-05T10:00:00", TimestampError::premature_end},
      {"2024-01-05T10:00:00.", TimestampError::premature_end},
      {"2024-01-05T10:00:00+02", TimestampError::premature_end},
      {"2024-01-05T10:00:00+02:0", TimestampError::premature_end},
      {"2024-01-05X10:00:00Z", TimestampError::invalid_characters},
      {"2024-01-05T10:00:00.Z", TimestampError::invalid_characters},
      {"2024/01/05T10:00:00Z", TimestampError::invalid_characters},
      {"24-01-05T10:00:00Z", TimestampError::invalid_characters},
      {"2024-01-05T10:00:00UTC", TimestampError::invalid_characters},
      {"2024-01-05T10:00:00+0200", TimestampError::invalid_characters},
      {"2024-13-05T10:00:00Z", TimestampError::out_of_range},
      {"2024-00-05T10:00:00Z", TimestampError::out_of_range},
      {"2024-01-32T10:00:00Z", TimestampError::out_of_range},
      {"2024-01-00T10:00:00Z", TimestampError::out_of_range},
      {"2023-02-29T00:00:00Z", TimestampError::out_of_range},
      {"2024-04-31T00:00:00Z", TimestampError::out_of_range},
      {"2024-01-05T24:00:00Z", TimestampError::out_of_range},
      {"2024-01-05T10:60:00Z", TimestampError::out_of_range},
      {"2024-01-05T10:00:61Z", TimestampError::out_of_range},
      {"2024-01-05T10:00:00+24:00", TimestampError::out_of_range},
      {"2024-01-05T10:00:00+02:60", TimestampError::out_of_range},
      // The UTC value must stay within the years 0000 to 9999.
      {"0000-01-01T00:30:00+01:00", TimestampError::out_of_range},
      {"9999-12-31T23:30:00-01:00", TimestampError::out_of_range},
      {"2024-01-05T10:00:00Zx", TimestampError::trailing_input},
      {"2024-01-05T10:00:00+02:00 x", TimestampError::trailing_input},
      // The first fault in the text wins over later ones.
      {"2024-13-05T10:00:00Zx", TimestampError::out_of_range},
      {"2023-02-29T10:00:00Zx", TimestampError::out_of_range},
  };
  for (const auto& c : cases) {
    auto read = parse_timestamp(c.text);
    // An accepted text has no error to read, so the test stops here instead of going on to
    // read.error().
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error(), c.error) << c.text << ": " << timestamp_error_text(read.error());
  }
}

// Pins the exact wording, so a changed message fails here.
TEST(ParseTimestamp, ErrorTexts) {
  EXPECT_EQ(timestamp_error_text(TimestampError::premature_end), "premature end of input");
  EXPECT_EQ(timestamp_error_text(TimestampError::invalid_characters), "input contains invalid characters");
  EXPECT_EQ(timestamp_error_text(TimestampError::out_of_range), "input is out of range");
  EXPECT_EQ(timestamp_error_text(TimestampError::trailing_input), "trailing input");
}

// Only the "Z" form is listed; the test derives the store form from it.
struct FormatCase {
  Timestamp time;
  std::string_view z_form;
};

// The fractions step through each width: none, three, six and nine digits. A single nanosecond
// needs all nine, with leading zeros, and year 7 shows the padding to four digits.
TEST(FormatRfc3339, WritesTheShortestExactFraction) {
  const FormatCase cases[] = {
      {at(2024, 1, 5, 10, 0, 0), "2024-01-05T10:00:00Z"},
      {at(2024, 1, 5, 10, 0, 0, 120000000), "2024-01-05T10:00:00.120Z"},
      {at(2024, 1, 5, 10, 0, 0, 120500000), "2024-01-05T10:00:00.120500Z"},
      {at(2024, 1, 5, 10, 0, 0, 120500001), "2024-01-05T10:00:00.120500001Z"},
      {at(2024, 1, 5, 10, 0, 0, 1), "2024-01-05T10:00:00.000000001Z"},
      {at(2016, 12, 31, 23, 59, 60), "2016-12-31T23:59:60Z"},
      {at(7, 3, 9, 1, 2, 3), "0007-03-09T01:02:03Z"},
  };
  for (const auto& c : cases) {
    const std::string z = format_rfc3339_z(c.time);
    EXPECT_EQ(z, c.z_form);
    // Drops the final "Z" and adds the zero offset, so the two forms are held to differ in nothing
    // but the suffix.
    std::string store(c.z_form.substr(0, c.z_form.size() - 1));
    store += "+00:00";
    EXPECT_EQ(format_rfc3339(c.time), store);
    // Both forms read back to the same time.
    auto from_z = parse_timestamp(z);
    auto from_store = parse_timestamp(store);
    // Both results are checked before either is dereferenced.
    ASSERT_TRUE(from_z && from_store) << z;
    EXPECT_EQ(*from_z, c.time);
    EXPECT_EQ(*from_store, c.time);
  }
}

// The last accepted row is -359940 seconds, 99 hours and 59 minutes, just inside the two-digit
// limit. The 19800 row allows "Z" yet expects "+05:30", since that flag matters only for a zero
// offset.
TEST(WriteRfc3339, WritesOnlyTheOffsetSuffix) {
  struct Case {
    std::int32_t offset;
    Rfc3339OffsetStyle style;
    std::string_view expected;
  };
  const Case cases[] = {
      {0, {.zero_as_z = true, .colon = true}, "Z"},
      {0, {.zero_as_z = false, .colon = true}, "+00:00"},
      {0, {.zero_as_z = false, .colon = false}, "+0000"},
      {19800, {.zero_as_z = true, .colon = true}, "+05:30"},
      {-3600, {.zero_as_z = false, .colon = false}, "-0100"},
      {-(99 * 3600 + 59 * 60), {.zero_as_z = false, .colon = true}, "-99:59"},
  };
  for (const auto& c : cases) {
    // Starting from "x" proves that the suffix is appended and earlier content is kept.
    std::string out = "x";
    ASSERT_TRUE(write_rfc3339(out, c.offset, c.style));
    EXPECT_EQ(out, "x" + std::string(c.expected));
  }
  std::string out = "x";
  // 360000 seconds is exactly 100 hours, the first refused value. The empty braces take the
  // default style.
  auto too_far = write_rfc3339(out, 100 * 3600, {});
  ASSERT_FALSE(too_far);
  // The refusal must come before the sign is written, or the string would already hold "x+".
  EXPECT_EQ(out, "x");
}

}  // namespace
}  // namespace quelt::core
