/*
 * Checks a forward origin as it is read from JSON, written, and read back. Times are compared as
 * UTC values, so an input with an offset is checked after conversion. author_id and author_name
 * are required, while message_id and created_at may be absent or null. The last test puts the same
 * values inside a server message and a realtime event, whose refusals match apart from the wording
 * for surplus elements.
 */
#include "read_outcome.hpp"

#include <quelt/records/forward_origin.hpp>
#include <quelt/records/realtime_event.hpp>
#include <quelt/records/server_message.hpp>

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace quelt::core::testing {
namespace {

// Fixes the date to 5 January and the minutes and seconds to 0, so a case gives just the year, the
// UTC hour and the fraction.
Timestamp at(std::int32_t year, std::uint8_t hour, std::uint32_t nanosecond = 0) {
  return Timestamp{
      .year = year, .month = 1, .day = 5, .hour = hour, .minute = 0, .second = 0, .nanosecond = nanosecond};
}

struct ReadCase {
  std::string_view input;
  std::string_view error;  // empty: reads as `expected`
  ForwardOrigin expected{};
};

TEST(ForwardOrigin, ReadsBothFormsWithTheirDefaultsAndRefusals) {
  // The offset is subtracted on reading: 12:00 at +02:00 becomes hour 10. The fraction .5 becomes
  // 500000000 nanoseconds. The length in an array refusal is the position of the first required
  // value that is missing, not the array's size: [] gives 1, because message_id may be absent and
  // author_id comes next. A repeated created_at is reported even though author_id is missing as
  // well, so duplicates are caught before absent keys. "Author_id" does not count as author_id.
  const std::vector<ReadCase> cases = {
      {R"({"author_id":"u","author_name":"Ann"})", "", {std::nullopt, "u", "Ann", std::nullopt}},
      {R"({"message_id":null,"author_id":"u","author_name":"Ann","created_at":null})",
       "",
       {std::nullopt, "u", "Ann", std::nullopt}},
      {R"({"message_id":"","author_id":"","author_name":""})", "", {"", "", "", std::nullopt}},
      {R"({"author_name":"Ann","created_at":"2024-01-05T12:00:00+02:00","author_id":"u","message_id":"m"})",
       "",
       {"m", "u", "Ann", at(2024, 10)}},
      {R"({"author_id":"u","author_name":"A","created_at":"2024-01-05T10:00:00.5Z"})",
       "",
       {std::nullopt, "u", "A", at(2024, 10, 500000000)}},
      {R"({"Author_id":"u","author_name":"A","x":{"y":[1]}})", "missing field `author_id`"},
      {R"({})", "missing field `author_id`"},
      {R"({"author_id":"u"})", "missing field `author_name`"},
      {R"({"author_id":null,"author_name":"A"})", "invalid type: null, expected a string"},
      {R"({"author_id":"u","author_name":null})", "invalid type: null, expected a string"},
      {R"({"message_id":5,"author_id":"u","author_name":"A"})", "invalid type: integer `5`, expected a string"},
      {R"({"message_id":null,"message_id":null,"author_id":"u","author_name":"A"})", "duplicate field `message_id`"},
      {R"({"created_at":null,"created_at":null})", "duplicate field `created_at`"},
      {R"({"author_id":"u","author_id":"u","author_name":"A"})", "duplicate field `author_id`"},
      {R"({"author_id":"u","author_name":"A","created_at":17})",
       "invalid type: integer `17`, expected an RFC 3339 formatted date and time string"},
      {R"({"author_id":"u","author_name":"A","created_at":"2024-01-05"})", "premature end of input"},
      {R"({"author_id":"u","author_name":"A","created_at":"yesterday"})", "input contains invalid characters"},
      {R"([null,"u","A"])", "", {std::nullopt, "u", "A", std::nullopt}},
      {R"(["m","u","A","2024-01-05T10:00:00Z"])", "", {"m", "u", "A", at(2024, 10)}},
      {R"([])", "invalid length 1, expected struct ForwardOrigin with 4 elements"},
      {R"(["m"])", "invalid length 1, expected struct ForwardOrigin with 4 elements"},
      {R"(["m","u"])", "invalid length 2, expected struct ForwardOrigin with 4 elements"},
      {R"(["m","u","A",null,1])", "trailing characters"},
      {R"(["m","u","A",null,])", "trailing comma"},
      {R"(["m",null,"A"])", "invalid type: null, expected a string"},
      {R"("x")", R"(invalid type: string "x", expected struct ForwardOrigin)"},
      {R"(1.5)", "invalid type: floating point `1.5`, expected struct ForwardOrigin"},
      {R"(null)", "invalid type: null, expected struct ForwardOrigin"},
      {"{\"author_id\":\"u\",\"author_name\":\"A\"}\r\n ", "", {std::nullopt, "u", "A", std::nullopt}},
      {R"({"author_id":"u","author_name":"A"}})", "trailing characters"},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.input);
    auto read = read_json_text<ForwardOrigin>(c.input);
    EXPECT_EQ(error_message(read), c.error);
    // Refused cases leave the expected record defaulted, so it is compared just when the case
    // wants a successful read and got one.
    if (read && c.error.empty()) {
      EXPECT_EQ(*read, c.expected);
    }
  }
}

TEST(ForwardOrigin, WritesEveryKeyInOrderWithTimesInUtc) {
  EXPECT_EQ(written_json(ForwardOrigin{std::nullopt, "u", "Ann", std::nullopt}),
            R"({"message_id":null,"author_id":"u","author_name":"Ann","created_at":null})");
  // An empty message_id is written as "", not null. The 120500000 nanoseconds come out as six
  // digits, .120500, while the .120 further down keeps three.
  EXPECT_EQ(written_json(ForwardOrigin{"", "u", "A", at(2024, 10, 120500000)}),
            R"({"message_id":"","author_id":"u","author_name":"A","created_at":"2024-01-05T10:00:00.120500Z"})");
  // The record keeps no offset, so 12:00 at +02:00 is written back as 10:00 with Z.
  auto shifted = read_json_text<ForwardOrigin>(
      R"({"author_id":"u","author_name":"A","created_at":"2024-01-05T12:00:00.120+02:00"})");
  ASSERT_TRUE(shifted);
  EXPECT_EQ(written_json(*shifted),
            R"({"message_id":null,"author_id":"u","author_name":"A","created_at":"2024-01-05T10:00:00.120Z"})");
}

TEST(ForwardOrigin, WrittenTextReadsBackEqual) {
  // The second record has a quote, a backslash, control characters, the U+2028 line separator and
  // the smallest fraction, 1 nanosecond, in year 0. The third is the end of year 9999 with second
  // 60, a leap second that must be both written and accepted.
  const std::vector<ForwardOrigin> records = {
      {std::nullopt, "", "", std::nullopt},
      {"m\"\\", "\x02\t", "Анна \xe2\x80\xa8", at(0, 0, 1)},
      {"", "u", "A",
       Timestamp{
           .year = 9999, .month = 12, .day = 31, .hour = 23, .minute = 59, .second = 60, .nanosecond = 999999999}},
  };
  for (const ForwardOrigin& record : records) {
    const std::string text = written_json(record);
    SCOPED_TRACE(text);
    auto read = read_json_text<ForwardOrigin>(text);
    // Ends the test on a failed read, since the next line dereferences the result.
    ASSERT_TRUE(read) << read.error().text();
    EXPECT_EQ(*read, record);
  }
}

TEST(ForwardOrigin, ServerAndRealtimeReadersApplyTheSameRules) {
  // Both prefixes end right after the forwarded_from key; the case's value and a closing brace
  // complete the object.
  constexpr std::string_view server_prefix =
      R"({"id":"i","channel_id":"c","author_id":"a","client_msg_id":"k","seq":1,"body":"b","created_at":"2024-01-05T10:00:00Z","forwarded_from":)";
  constexpr std::string_view frame_prefix =
      R"({"type":"message","id":"i","channel_id":"c","author_id":"a","client_msg_id":"k","seq":1,"body":"b","created_at":"2024-01-05T10:00:00Z","forwarded_from":)";
  struct Case {
    std::string_view forwarded_from;
    std::string_view server_error;
    std::string_view frame_error;
  };
  // The server reader reports a fifth value as trailing characters, while the realtime reader
  // counts the elements, 5 against 4. Arrays that are too short give the same message in both.
  const std::vector<Case> cases = {
      {"null", "", ""},
      {R"([null,"u","A"])", "", ""},
      {"{}", "missing field `author_id`", "missing field `author_id`"},
      {R"([])", "invalid length 1, expected struct ForwardOrigin with 4 elements",
       "invalid length 1, expected struct ForwardOrigin with 4 elements"},
      {R"([null,"u","A",null,null])", "trailing characters", "invalid length 5, expected 4 elements in sequence"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.forwarded_from);
    EXPECT_EQ(error_message(parse_server_message(std::string(server_prefix) + std::string(c.forwarded_from) + "}")),
              c.server_error);
    EXPECT_EQ(error_message(parse_realtime_event(std::string(frame_prefix) + std::string(c.forwarded_from) + "}")),
              c.frame_error);
  }
}

}  // namespace
}  // namespace quelt::core::testing
