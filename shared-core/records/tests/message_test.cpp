/*
 * Pins the JSON form of Message in both directions: the exact text that the writer gives, and what
 * the reader takes or refuses. Most tests start from one minimal record and change only what they
 * check, so its values recur in the literals. Writers append to a caller's string; readers give a
 * result that must be tested before it is dereferenced. Refusals are compared by exact message, so
 * a reworded reader error fails here too.
 */
#include "read_outcome.hpp"

#include <quelt/records/message.hpp>

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace quelt::core::testing {
namespace {

// Sets only the four texts. The first write test relies on everything else staying at its default:
// null id and dates, seq 0, status sending, no attachments.
Message enqueued() {
  Message message;
  message.channel_id = "c1";
  message.author_id = "me";
  message.client_msg_id = "k1";
  message.body = "hi";
  return message;
}

// serialize_message appends to its target, so a fresh string is needed to get one document alone.
std::string written(const Message& message) {
  std::string out;
  serialize_message(out, message);
  return out;
}

TEST(MessageStatus, WritesItsName) {
  const std::vector<std::pair<MessageStatus, std::string_view>> cases = {{MessageStatus::sending, R"("sending")"},
                                                                         {MessageStatus::sent, R"("sent")"},
                                                                         {MessageStatus::failed, R"("failed")"}};
  for (const auto& [status, text] : cases) {
    std::string out;
    write_json(out, status);
    EXPECT_EQ(out, text);
  }
}

TEST(Message, EnqueuedMessageIsWrittenWithNullsAndAnEmptyList) {
  EXPECT_EQ(
      written(enqueued()),
      R"({"id":null,"channel_id":"c1","author_id":"me","client_msg_id":"k1","seq":0,"body":"hi","status":"sending",)"
      R"("created_at":null,"edited_at":null,"deleted_at":null,"reply_to":null,"forwarded_from":null,)"
      R"("attachments":[],"sticker_id":null})");
}

TEST(Message, FullMessageIsWrittenWithNestedRecords) {
  Message message = enqueued();
  message.id = "m1";
  message.seq = -7;
  message.status = MessageStatus::failed;
  message.created_at =
      Timestamp{.year = 2024, .month = 1, .day = 5, .hour = 10, .minute = 0, .second = 0, .nanosecond = 0};
  // 120000000 nanoseconds are written as ".120", while the zero nanoseconds of created_at give no
  // fraction at all.
  message.edited_at =
      Timestamp{.year = 2024, .month = 1, .day = 5, .hour = 11, .minute = 0, .second = 0, .nanosecond = 120000000};
  message.reply_to = ReplyPreview{"m0", std::nullopt, "q", false};
  message.forwarded_from = ForwardOrigin{std::nullopt, "u", "U", std::nullopt};
  message.attachments.push_back(new_uploading_attachment("a1"));
  message.sticker_id = "st";
  EXPECT_EQ(
      written(message),
      R"({"id":"m1","channel_id":"c1","author_id":"me","client_msg_id":"k1","seq":-7,"body":"hi","status":"failed",)"
      R"("created_at":"2024-01-05T10:00:00Z","edited_at":"2024-01-05T11:00:00.120Z","deleted_at":null,)"
      R"("reply_to":{"message_id":"m0","author_id":null,"excerpt":"q","deleted":false},)"
      R"("forwarded_from":{"message_id":null,"author_id":"u","author_name":"U","created_at":null},)"
      R"("attachments":[{"id":"a1","kind":"","status":"uploading","filename":"","mime":"","size":0,"width":null,)"
      R"("height":null,"duration_ms":null,"waveform":null,"thumb":null,"failed_reason":null}],"sticker_id":"st"})");
  // Equality after the round trip shows that the nested records and the shortened fraction lose
  // nothing on the way back.
  auto read = deserialize_message(written(message));
  ASSERT_TRUE(read) << read.error().text();
  EXPECT_EQ(*read, message);
}

struct ReadCase {
  std::string_view input;
  std::string_view error;  // empty: reads as `expected`
  Message expected{};
};

TEST(Message, ReadsTheStoredFormStrictly) {
  // Status and seq are moved off their defaults, so a reader that left either one untouched would
  // fail the comparison.
  const Message base = [] {
    Message message = enqueued();
    message.status = MessageStatus::sent;
    message.seq = 3;
    return message;
  }();
  // In an object, created_at and the later keys may be absent, but an explicit null for
  // attachments is refused. The array form is stricter: eight elements, ending with the null for
  // created_at, are enough, while seven are refused. When seq and status are both missing, seq is
  // the one reported. A status must match its lower-case name exactly.
  const std::vector<ReadCase> cases = {
      {R"({"channel_id":"c1","author_id":"me","client_msg_id":"k1","seq":3,"body":"hi","status":"sent"})", "", base},
      {R"({"id":null,"channel_id":"c1","author_id":"me","client_msg_id":"k1","seq":3,"body":"hi","status":"sent",)"
       R"("created_at":null,"edited_at":null,"deleted_at":null,"reply_to":null,"forwarded_from":null,"sticker_id":null})",
       "", base},
      {R"([null,"c1","me","k1",3,"hi","sent",null])", "", base},
      {R"([null,"c1","me","k1",3,"hi","sent",null,null,null,null,null,[],null])", "", base},
      {R"([null,"c1","me","k1",3,"hi","sent"])", "invalid length 7, expected struct Message with 14 elements"},
      {R"([null,"c1","me","k1",3,"hi","sent",null,null,null,null,null,[],null,1])", "trailing characters"},
      {R"({"channel_id":"c1","author_id":"me","client_msg_id":"k1","seq":3,"body":"hi"})", "missing field `status`"},
      {R"({"channel_id":"c1","author_id":"me","client_msg_id":"k1","body":"hi"})", "missing field `seq`"},
      {R"({"channel_id":"c1","author_id":"me","client_msg_id":"k1","seq":3,"body":"hi","status":""})",
       "unknown variant ``, expected one of `sending`, `sent`, `failed`"},
      {R"({"channel_id":"c1","author_id":"me","client_msg_id":"k1","seq":3,"body":"hi","status":"Sent"})",
       "unknown variant `Sent`, expected one of `sending`, `sent`, `failed`"},
      {R"({"channel_id":"c1","author_id":"me","client_msg_id":"k1","seq":3,"body":"hi","status":"sent","attachments":null})",
       "invalid type: null, expected a sequence"},
      {R"({"channel_id":"c1","channel_id":"c1"})", "duplicate field `channel_id`"},
      {R"("m")", R"(invalid type: string "m", expected struct Message)"},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.input);
    auto read = deserialize_message(c.input);
    EXPECT_EQ(error_message(read), c.error);
    // A failed read has no value to dereference; the line above has already reported it if success
    // was expected.
    if (read && c.error.empty()) {
      EXPECT_EQ(*read, c.expected);
    }
  }
}

TEST(Message, StoredListReadsBack) {
  std::vector<Message> list = {enqueued(), enqueued()};
  list[1].status = MessageStatus::sent;
  // Holds a quote, a backslash, a control byte and non-ASCII letters, so both escaping and plain
  // UTF-8 pass through a list. The space ends the \x01 escape, which would otherwise take in any
  // hex digits after it.
  list[1].body = "\"\\\x01 ёж";
  // The brackets and the comma are added by hand, which works because each serialize_message call
  // appends one record and leaves the earlier text alone.
  std::string text = "[";
  serialize_message(text, list[0]);
  text += ",";
  serialize_message(text, list[1]);
  text += "]";
  auto read = read_json_text<std::vector<Message>>(text);
  ASSERT_TRUE(read) << read.error().text();
  EXPECT_EQ(*read, list);
}

}  // namespace
}  // namespace quelt::core::testing
