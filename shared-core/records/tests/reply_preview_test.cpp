/*
 * Fixes how a reply preview is read and written, alone and inside larger records. The first tests
 * use the record by itself: accepted and refused texts, exact output, and a round trip. The later
 * ones embed it as reply_to in a server message and in a realtime frame, where the same rules must
 * hold though one error is worded differently.
 */
#include "read_outcome.hpp"

#include <quelt/records/realtime_event.hpp>
#include <quelt/records/reply_preview.hpp>
#include <quelt/records/server_message.hpp>

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace quelt::core::testing {
namespace {

struct ReadCase {
  std::string_view input;
  std::string_view error;  // empty: reads as `expected`
  ReplyPreview expected{};
};

TEST(ReplyPreview, ReadsBothFormsWithTheirDefaultsAndRefusals) {
  // Only message_id is required. A null author_id equals an absent one, but an empty text is kept
  // as a value of its own. Excerpt and deleted have defaults when absent, yet refuse null. Unknown
  // keys are skipped with whatever is nested in them, though their syntax is still checked, as
  // "x":[1,} shows. In the array form ["m1"] alone is enough, and a surplus fifth element is told
  // apart from a mere trailing comma.
  const std::vector<ReadCase> cases = {
      {R"({"message_id":"m1"})", "", {"m1", std::nullopt, "", false}},
      {R"({"message_id":"m1","author_id":null})", "", {"m1", std::nullopt, "", false}},
      {R"({"message_id":"m1","author_id":""})", "", {"m1", "", "", false}},
      {R"({"deleted":true,"excerpt":"hi","author_id":"u","message_id":"m"})", "", {"m", "u", "hi", true}},
      {R"({"message_id":"m1","extra":{"a":[1,{"b":null}]},"more":[[]]})", "", {"m1", std::nullopt, "", false}},
      {R"({"\u006dessage_id":"m1"})", "", {"m1", std::nullopt, "", false}},
      {R"(["m1"])", "", {"m1", std::nullopt, "", false}},
      {R"(["m1",null])", "", {"m1", std::nullopt, "", false}},
      {R"(["m1","u","x",true])", "", {"m1", "u", "x", true}},
      {R"({"message_id":"m1","excerpt":null})", "invalid type: null, expected a string"},
      {R"({"message_id":"m1","deleted":null})", "invalid type: null, expected a boolean"},
      {R"({"message_id":"m1","deleted":"true"})", R"(invalid type: string "true", expected a boolean)"},
      {R"({"message_id":null})", "invalid type: null, expected a string"},
      {R"({})", "missing field `message_id`"},
      {R"({"Message_id":"m1"})", "missing field `message_id`"},
      {R"({"message_id":"m1","message_id":"m1"})", "duplicate field `message_id`"},
      {R"({"message_id":"m1","author_id":null,"author_id":null})", "duplicate field `author_id`"},
      {R"({"message_id":"m1","x":[1,}])", "expected value"},
      {R"([])", "invalid length 0, expected struct ReplyPreview with 4 elements"},
      {R"(["m1","u",null])", "invalid type: null, expected a string"},
      {R"(["m1","u","x",true,1])", "trailing characters"},
      {R"(["m1","u","x",true,])", "trailing comma"},
      {R"("m1")", R"(invalid type: string "m1", expected struct ReplyPreview)"},
      {R"(7)", "invalid type: integer `7`, expected struct ReplyPreview"},
      {R"(false)", "invalid type: boolean `false`, expected struct ReplyPreview"},
      {R"(null)", "invalid type: null, expected struct ReplyPreview"},
      {"{\"message_id\":\"m1\"} \n\t\r", "", {"m1", std::nullopt, "", false}},
      {R"({"message_id":"m1"} x)", "trailing characters"},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.input);
    auto read = read_json_text<ReplyPreview>(c.input);
    EXPECT_EQ(error_message(read), c.error);
    if (read && c.error.empty()) {
      EXPECT_EQ(*read, c.expected);
    }
  }
}

TEST(ReplyPreview, WritesEveryKeyInOrder) {
  EXPECT_EQ(written_json(ReplyPreview{"m1", std::nullopt, "", false}),
            R"({"message_id":"m1","author_id":null,"excerpt":"","deleted":false})");
  EXPECT_EQ(written_json(ReplyPreview{"m1", "", "x", true}),
            R"({"message_id":"m1","author_id":"","excerpt":"x","deleted":true})");
  // The target already holds "[", which must survive: write_json appends the record and adds
  // nothing after it, so callers can build lists around it.
  std::string out = "[";
  write_json(out, ReplyPreview{"a", "b", "c", false});
  EXPECT_EQ(out, R"([{"message_id":"a","author_id":"b","excerpt":"c","deleted":false})");
}

TEST(ReplyPreview, WrittenTextReadsBackEqual) {
  // Covers what the writer has to escape (quote, backslash, control characters) next to what may
  // stand as it is, such as Cyrillic, a slash, 0x7f and a four-byte UTF-8 character. The first and
  // last records also keep a missing author apart from an empty one.
  const std::vector<ReplyPreview> records = {
      {"", std::nullopt, "", false},
      {"m\"1\\", "\x01\x1f\b\f\n\r\t", "Привет, мир / \x7f", true},
      {"\xf0\x9f\x98\x80", "", "line\nbreak", false},
  };
  for (const ReplyPreview& record : records) {
    const std::string text = written_json(record);
    SCOPED_TRACE(text);
    // Compares records, not text, so the test does not depend on which valid escape the writer
    // picks.
    auto read = read_json_text<ReplyPreview>(text);
    ASSERT_TRUE(read) << read.error().text();
    EXPECT_EQ(*read, record);
  }
}

TEST(ReplyPreview, ServerAndRealtimeReadersApplyTheSameRules) {
  // Both prefixes stop right after "reply_to": so each case supplies the value and the loop closes
  // the object. They carry the same fields, the frame adding only its tag.
  constexpr std::string_view server_prefix =
      R"({"id":"i","channel_id":"c","author_id":"a","client_msg_id":"k","seq":1,"body":"b","created_at":"2024-01-05T10:00:00Z","reply_to":)";
  constexpr std::string_view frame_prefix =
      R"({"type":"message","id":"i","channel_id":"c","author_id":"a","client_msg_id":"k","seq":1,"body":"b","created_at":"2024-01-05T10:00:00Z","reply_to":)";
  struct Case {
    std::string_view reply_to;
    std::string_view server_error;
    std::string_view frame_error;
  };
  // The overlong array is the one case where the texts differ. The server reader stops at the
  // fifth element and reports trailing characters, while the frame reader knows the whole length
  // and reports 5 against 4. Both refuse it.
  const std::vector<Case> cases = {
      {"null", "", ""},
      {R"(["m"])", "", ""},
      {"{}", "missing field `message_id`", "missing field `message_id`"},
      {R"(["m",null,"x",false,1])", "trailing characters", "invalid length 5, expected 4 elements in sequence"},
      {R"("m")", R"(invalid type: string "m", expected struct ReplyPreview)",
       R"(invalid type: string "m", expected struct ReplyPreview)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply_to);
    const std::string server = std::string(server_prefix) + std::string(c.reply_to) + "}";
    const std::string frame = std::string(frame_prefix) + std::string(c.reply_to) + "}";
    EXPECT_EQ(error_message(parse_server_message(server)), c.server_error);
    auto event = parse_realtime_event(frame);
    EXPECT_EQ(error_message(event), c.frame_error);
    // Success alone would not show that null left the reply empty, so the field itself is checked
    // for that case.
    if (event && c.reply_to == "null") {
      EXPECT_FALSE(std::get<RealtimeEvent::Message>(event->value).event->reply_to);
    }
  }
}

TEST(ReplyPreview, BytesReaderRefusesInvalidUtf8) {
  // An ordinary literal is needed here: in a raw string \xff would remain four characters instead
  // of one byte. The byte 0xff occurs nowhere in valid UTF-8.
  const std::string server =
      "{\"id\":\"i\",\"channel_id\":\"c\",\"author_id\":\"a\",\"client_msg_id\":\"k\",\"seq\":1,\"body\":\"b\","
      "\"created_at\":\"2024-01-05T10:00:00Z\",\"reply_to\":{\"message_id\":\"\xff\"}}";
  EXPECT_EQ(error_message(parse_server_message(server)), "invalid unicode code point");
}

}  // namespace
}  // namespace quelt::core::testing
