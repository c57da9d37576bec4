/*
 * Covers the records that come from the server: single messages, pages of messages and lists of
 * channel heads. Object cases are built by adding keys to a fixed set of required fields, and a
 * matching record gives the expected value. The tables then go through the parsers for strict
 * integers, the shorter array form, whole-page failure with error positions, and invalid UTF-8.
 */
#include "read_outcome.hpp"

#include <quelt/records/channel_head.hpp>
#include <quelt/records/server_message.hpp>

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace quelt::core::testing {
namespace {

// The seven required fields without braces or a final comma, so whatever is added must start with
// its own comma. Its exact length matters too, as the page test expects an error at a fixed
// column.
constexpr std::string_view required =
    R"("id":"m1","channel_id":"c1","author_id":"u1","client_msg_id":"k1","seq":5,"body":"hi","created_at":"2024-01-05T10:00:00Z")";

std::string object_with(std::string_view extra) { return "{" + std::string(required) + std::string(extra) + "}"; }

// The record that the required fields read as. Change a value here and in that text together, or
// the success cases stop matching.
ServerMessage plain() {
  ServerMessage message;
  message.id = "m1";
  message.channel_id = "c1";
  message.author_id = "u1";
  message.client_msg_id = "k1";
  message.seq = 5;
  message.body = "hi";
  message.created_at =
      Timestamp{.year = 2024, .month = 1, .day = 5, .hour = 10, .minute = 0, .second = 0, .nanosecond = 0};
  return message;
}

// The input owns its text because object_with returns a temporary, which a string_view would
// outlive.
struct MessageCase {
  std::string input;
  std::string_view error;  // empty: reads as `expected`
  ServerMessage expected{};
};

TEST(ServerMessage, ReadsTheObjectFormWithTheValueRules) {
  // The matching input also sends sticker_id and a nested status. Neither has a place in the
  // expected record, so they must be skipped without an error.
  ServerMessage full = plain();
  full.edited_at = full.created_at;
  full.reply_to = ReplyPreview{"m0", std::nullopt, "", false};
  full.forwarded_from = ForwardOrigin{std::nullopt, "u2", "U", std::nullopt};
  // The input gives this attachment as an array of six values, so the fields left out there must
  // read as the same defaults that this function sets.
  full.attachments.push_back(new_uploading_attachment("a1"));
  // The nullable fields read null as absent, but attachments and created_at refuse it. A repeated
  // key is refused even when both values are null or empty. Where seq and created_at are both
  // missing, seq is named. Month 13 has the right shape for a date, so it fails on range and not
  // on format.
  const std::vector<MessageCase> cases = {
      {object_with(""), "", plain()},
      {object_with(R"(,"edited_at":null,"deleted_at":null,"reply_to":null,"forwarded_from":null,"attachments":[])"), "",
       plain()},
      {object_with(R"(,"edited_at":"2024-01-05T10:00:00Z","reply_to":{"message_id":"m0"},)"
                   R"("forwarded_from":{"author_id":"u2","author_name":"U"},)"
                   R"("attachments":[["a1","","uploading","","",0]],"sticker_id":"st","status":{"x":[1]})"),
       "", full},
      {"{}", "missing field `id`"},
      {R"({"id":"m1","channel_id":"c1","author_id":"u1","client_msg_id":"k1","body":"hi"})", "missing field `seq`"},
      {object_with(R"(,"attachments":null)"), "invalid type: null, expected a sequence"},
      {object_with(R"(,"edited_at":null,"edited_at":null)"), "duplicate field `edited_at`"},
      {object_with(R"(,"reply_to":null,"reply_to":null)"), "duplicate field `reply_to`"},
      {object_with(R"(,"attachments":[],"attachments":[])"), "duplicate field `attachments`"},
      {R"({"id":"m1","channel_id":"c1","author_id":"u1","client_msg_id":"k1","seq":5,"body":"hi","created_at":null})",
       "invalid type: null, expected an RFC 3339 formatted date and time string"},
      {R"({"id":"m1","channel_id":"c1","author_id":"u1","client_msg_id":"k1","seq":5,"body":"hi","created_at":"2024-13-05T10:00:00Z"})",
       "input is out of range"},
  };
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(c.input);
    auto read = parse_server_message(c.input);
    EXPECT_EQ(error_message(read), c.error);
    if (read && c.error.empty()) {
      EXPECT_EQ(*read, c.expected);
    }
  }
}

TEST(ServerMessage, SequenceNumbersAreStrictSignedIntegers) {
  struct Case {
    std::string_view seq;
    std::string_view error;
    std::int64_t expected = 0;
  };
  // Both ends of the i64 range are accepted. One above the maximum, 9223372036854775808, is still
  // read as an integer and fails on its value. 18446744073709551616 is 2^64, too large even for an
  // unsigned 64-bit integer, so it is reported as floating point. 1e3 and -0 are also floating
  // point and are refused despite their whole values.
  const std::vector<Case> cases = {
      {"9223372036854775807", "", INT64_MAX},
      {"0", "", 0},
      {"-1", "", -1},
      {"-9223372036854775808", "", INT64_MIN},
      {"5.0", "invalid type: floating point `5.0`, expected i64"},
      {"1e3", "invalid type: floating point `1000.0`, expected i64"},
      {"-0", "invalid type: floating point `-0.0`, expected i64"},
      {R"("5")", R"(invalid type: string "5", expected i64)"},
      {"9223372036854775808", "invalid value: integer `9223372036854775808`, expected i64"},
      {"18446744073709551616", "invalid type: floating point `1.8446744073709552e19`, expected i64"},
      {"null", "invalid type: null, expected i64"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seq);
    const std::string text = R"({"id":"m1","channel_id":"c1","author_id":"u1","client_msg_id":"k1","seq":)" +
                             std::string(c.seq) + R"(,"body":"hi","created_at":"2024-01-05T10:00:00Z"})";
    auto read = parse_server_message(text);
    EXPECT_EQ(error_message(read), c.error);
    if (read && c.error.empty()) {
      EXPECT_EQ(read->seq, c.expected);
    }
  }
}

TEST(ServerMessage, ReadsTheArrayForm) {
  // An object may leave out everything after created_at, but an array has to fill the eighth and
  // ninth places, even if only with null. Nine elements are therefore enough and eight are not,
  // while the last three may be dropped. A thirteenth is refused.
  const std::vector<MessageCase> cases = {
      {R"(["m1","c1","u1","k1",5,"hi","2024-01-05T10:00:00Z",null,null])", "", plain()},
      {R"(["m1","c1","u1","k1",5,"hi","2024-01-05T10:00:00Z",null,null,null,null,[]])", "", plain()},
      {R"(["m1","c1","u1","k1",5,"hi","2024-01-05T10:00:00Z",null])",
       "invalid length 8, expected struct ServerMessage with 12 elements"},
      {R"(["m1","c1","u1","k1",5,"hi","2024-01-05T10:00:00Z",null,null,null,null,[],1])", "trailing characters"},
      {R"(["m1","c1","u1","k1",5,"hi","2024-01-05T10:00:00Z",null,null,null,null,[],])", "trailing comma"},
      {R"("m1")", R"(invalid type: string "m1", expected struct ServerMessage)"},
  };
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(c.input);
    auto read = parse_server_message(c.input);
    EXPECT_EQ(error_message(read), c.error);
    if (read && c.error.empty()) {
      EXPECT_EQ(*read, c.expected);
    }
  }
}

TEST(ServerMessage, PagesReadWholeOrNotAtAll) {
  struct Case {
    std::string input;
    std::string_view error;  // text form, position included
    std::size_t count = 0;
  };
  // Columns count from 1, and an empty input gives column 0. In the page with a missing body, the
  // bracket and the 123 characters of the first object end at column 124, and the comma is 125.
  // The second object has 111 characters, so it ends at 236: the missing field is reported at its
  // closing brace. In the last case, column 3 is the byte 0xc3, which 0x28 cannot follow.
  const std::vector<Case> cases = {
      {"[]", "", 0},
      {" [ ] \r\n", "", 0},
      {"[" + object_with("") + "," + object_with("") + "]", "", 2},
      {"{}", "invalid type: map, expected a sequence at line 1 column 1"},
      {"null", "invalid type: null, expected a sequence at line 1 column 4"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"[] ]", "trailing characters at line 1 column 4"},
      {"[" + object_with("") +
           R"(,{"id":"m2","channel_id":"c1","author_id":"u1","client_msg_id":"k2","seq":6,"created_at":"2024-01-05T10:00:00Z"}])",
       "missing field `body` at line 1 column 236"},
      {"[\"\xc3\x28\"]", "invalid unicode code point at line 1 column 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    auto read = parse_server_messages(c.input);
    // error_text is used here in place of error_message because the position is part of what is
    // tested.
    EXPECT_EQ(error_text(read), c.error);
    if (read && c.error.empty()) {
      EXPECT_EQ(read->size(), c.count);
    }
  }
  // The valid first message does not save the page: one bad element turns the whole result into an
  // error.
  EXPECT_EQ(error_message(parse_server_messages("[" + object_with("") + ",1]")),
            "invalid type: integer `1`, expected struct ServerMessage");
}

TEST(ServerMessage, InvalidUtf8IsRefusedInKeysAndKeptTextsOnly) {
  // The value of an unknown key is skipped without a check of its bytes, but the key itself has to
  // be decoded before it can be found unknown, so the same byte is refused there.
  EXPECT_EQ(error_message(parse_server_message(object_with(",\"unknown\":\"\xff\""))), "");
  EXPECT_EQ(error_message(parse_server_message(object_with(",\"\xff\":1"))), "invalid unicode code point");
  // 0xe2 0x82 is the start of a three-byte character with its last byte cut off. The object lacks
  // several required fields as well, but the bad text is met first, so that is the error reported.
  const std::string bad_body = "{\"id\":\"m1\",\"body\":\"\xe2\x82\"}";
  EXPECT_EQ(error_message(parse_server_message(bad_body)), "invalid unicode code point");
}

struct HeadCase {
  std::string_view input;
  std::string_view error;  // empty: reads as `expected`
  ChannelHead expected{};
};

TEST(ChannelHead, ReadsHeadsWithTheirDefaults) {
  // The channel and seq are required, and the other two numbers become 0 when absent, in objects
  // and in arrays alike. That default does not cover null, which is refused. Negative mentions are
  // accepted. Each success case holds exactly one head, which the loop below depends on.
  const std::vector<HeadCase> cases = {
      {R"([{"channel_id":"c1","seq":9}])", "", {"c1", 9, 0, 0}},
      {R"([{"channel_id":"c1","seq":9,"last_read_seq":4,"mentions":-2,"name":"x"}])", "", {"c1", 9, 4, -2}},
      {R"([["c1",9]])", "", {"c1", 9, 0, 0}},
      {R"([["c1",9,1,2]])", "", {"c1", 9, 1, 2}},
      {R"([["c1"]])", "invalid length 1, expected struct ChannelHead with 4 elements"},
      {R"([[]])", "invalid length 0, expected struct ChannelHead with 4 elements"},
      {R"([["c1",9,1,2,3]])", "trailing characters"},
      {R"([{"channel_id":"c1","seq":9,"last_read_seq":null}])", "invalid type: null, expected i64"},
      {R"([{"channel_id":"c1","seq":9,"mentions":1.5}])", "invalid type: floating point `1.5`, expected i64"},
      {R"([{"seq":9}])", "missing field `channel_id`"},
      {R"([{"channel_id":"c1"}])", "missing field `seq`"},
      {R"([{"channel_id":"c1","seq":1,"seq":1}])", "duplicate field `seq`"},
      {R"([{"channel_id":5,"seq":1}])", "invalid type: integer `5`, expected a string"},
      {R"([true])", "invalid type: boolean `true`, expected struct ChannelHead"},
      {R"({"channel_id":"c1","seq":9})", "invalid type: map, expected a sequence"},
  };
  for (const HeadCase& c : cases) {
    SCOPED_TRACE(c.input);
    auto read = parse_channel_heads(c.input);
    EXPECT_EQ(error_message(read), c.error);
    if (read && c.error.empty()) {
      // front() on an empty vector is undefined, so the size is asserted first. A mismatch ends
      // the whole test, not just this case.
      ASSERT_EQ(read->size(), 1u);
      EXPECT_EQ(read->front(), c.expected);
    }
  }
  // An empty list is a success with no heads, and the newline after it is not taken for trailing
  // characters.
  auto empty = parse_channel_heads("[]\n");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

}  // namespace
}  // namespace quelt::core::testing
