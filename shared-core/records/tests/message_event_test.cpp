/*
 * Checks reading a message event from JSON content that has already been buffered. content_of
 * parses the text first, so deserialize_message_event works on values without a text position, and
 * the expected errors carry none. plain() and required hold the same message and must change
 * together.
 */
#include "read_outcome.hpp"

#include <quelt/json/json_content.hpp>
#include <quelt/records/message_event.hpp>

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace quelt::core::testing {
namespace {

// The buffered content of a frame, as the realtime reader hands it over.
JsonContent content_of(std::string_view text) {
  JsonTextSource source(text);
  auto content = buffer_json_content(source);
  // ASSERT_TRUE returns without a value, so it can't be used in a function that returns one. After
  // a failure, default content goes on to the reader and the test is already marked as failed.
  EXPECT_TRUE(content) << content.error().text();
  return content ? std::move(*content) : JsonContent{};
}

MessageEvent plain() {
  MessageEvent event;
  event.id = "m1";
  event.channel_id = "c1";
  event.author_id = "u1";
  event.client_msg_id = "k1";
  event.seq = 42;
  event.body = "";
  event.created_at =
      Timestamp{.year = 2024, .month = 1, .day = 5, .hour = 10, .minute = 0, .second = 0, .nanosecond = 0};
  return event;
}

constexpr std::string_view required =
    R"("id":"m1","channel_id":"c1","author_id":"u1","client_msg_id":"k1","seq":42,"body":"","created_at":"2024-01-05T10:00:00Z")";

std::string object_with(std::string_view extra) { return "{" + std::string(required) + std::string(extra) + "}"; }

struct ReadCase {
  std::string input;
  std::string_view error;  // text form: buffered content gives no position
  MessageEvent expected{};
};

TEST(MessageEvent, ReadsBufferedContentWithoutPositions) {
  MessageEvent with_reply = plain();
  // The input ["m0"] gives just the message id; the other three values are the defaults the reader
  // fills in.
  with_reply.reply_to = ReplyPreview{"m0", std::nullopt, "", false};
  // Keys the event doesn't take are skipped whatever their value, so deleted_at may be 1. A wrong
  // type is reported before missing keys: {"id":5} complains of the integer. In array form the
  // last three values may be left out, yet the tenth, attachments, refuses null. Eleven values are
  // refused by count, not as trailing characters.
  const std::vector<ReadCase> cases = {
      {object_with(""), "", plain()},
      {object_with(R"(,"reply_to":null,"forwarded_from":null,"attachments":[])"), "", plain()},
      {object_with(R"(,"sticker_id":"s","edited_at":"x","deleted_at":1,"status":"sent","ID":5)"), "", plain()},
      {object_with(R"(,"reply_to":["m0"])"), "", with_reply},
      {object_with(R"(,"attachments":null)"), "invalid type: null, expected a sequence"},
      {R"({"id":"m1","channel_id":"c1","author_id":"u1","client_msg_id":"k1","created_at":"2024-01-05T10:00:00Z"})",
       "missing field `seq`"},
      {R"({"id":5})", "invalid type: integer `5`, expected a string"},
      {R"({"ID":"m1","channel_id":"c1"})", "missing field `id`"},
      {object_with(R"(,"id":"m1")"), "duplicate field `id`"},
      {object_with(R"(,"reply_to":null,"reply_to":null)"), "duplicate field `reply_to`"},
      {object_with(R"(,"seq":42)"), "duplicate field `seq`"},
      {R"(["m1","c1","u1","k1",42,"","2024-01-05T10:00:00Z"])", "", plain()},
      {R"(["m1","c1","u1","k1",42,"","2024-01-05T10:00:00Z",null])", "", plain()},
      {R"(["m1","c1","u1","k1",42,"","2024-01-05T10:00:00Z",null,null,null])",
       "invalid type: null, expected a sequence"},
      {R"(["m1","c1","u1","k1",42,""])", "invalid length 6, expected struct MessageEvent with 10 elements"},
      {R"([])", "invalid length 0, expected struct MessageEvent with 10 elements"},
      {R"(["m1","c1","u1","k1",42,"","2024-01-05T10:00:00Z",null,null,[],1])",
       "invalid length 11, expected 10 elements in sequence"},
      {R"("m1")", R"(invalid type: string "m1", expected struct MessageEvent)"},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.input);
    JsonContent content = content_of(c.input);
    auto read = deserialize_message_event(content);
    EXPECT_EQ(error_text(read), c.error);
    if (read && c.error.empty()) {
      EXPECT_EQ(*read, c.expected);
    }
  }
}

TEST(MessageEvent, SequenceNumberRules) {
  struct Case {
    std::string_view seq;
    std::string_view error;
  };
  // Notation decides, not value: 42.0 and 4.2e1 are whole numbers but floating point, and both are
  // reported as 42.0. 9223372036854775808 is one above the largest i64. A negative number is
  // accepted.
  const std::vector<Case> cases = {
      {"-1", ""},
      {"42.0", "invalid type: floating point `42.0`, expected i64"},
      {"4.2e1", "invalid type: floating point `42.0`, expected i64"},
      {R"("42")", R"(invalid type: string "42", expected i64)"},
      {"9223372036854775808", "invalid value: integer `9223372036854775808`, expected i64"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seq);
    JsonContent content =
        content_of(R"({"id":"m1","channel_id":"c1","author_id":"u1","client_msg_id":"k1","body":"","seq":)" +
                   std::string(c.seq) + R"(,"created_at":"2024-01-05T10:00:00Z"})");
    EXPECT_EQ(error_text(deserialize_message_event(content)), c.error);
  }
}

}  // namespace
}  // namespace quelt::core::testing
