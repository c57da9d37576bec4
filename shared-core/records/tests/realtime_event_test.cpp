/*
 * Checks how realtime frames become typed events: the tag selects the variant, then that variant's
 * fields are read from an object or an array. Tables of cases go through a shared runner, which
 * parses the text directly and, where it is valid JSON, also reads it from buffered content,
 * expecting the same outcome from both. The expected error texts therefore also fix which fault is
 * reported when a frame has several. Message frames and the nesting limit are tested apart from
 * the tables.
 */
#include "read_outcome.hpp"

#include <quelt/records/realtime_event.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quelt::core::testing {
namespace {

using Event = RealtimeEvent;

// The names must stand in the order in which the reader lists them, since whole messages are
// compared. It is turned into a std::string where it is used, because the cases join it to a
// prefix.
constexpr std::string_view unknown_variant_list =
    "expected one of `message`, `message_edited`, `message_deleted`, `typing`, `reaction`, `presence`, "
    "`attachment_updated`, `ack`, `error`";

// The instant in UTC. The message_edited case gives it as 14:00 with offset +02:00, so that case
// passes only if the offset is applied: 14 - 2 = 12.
Timestamp noon() {
  return Timestamp{.year = 2024, .month = 1, .day = 5, .hour = 12, .minute = 0, .second = 0, .nanosecond = 0};
}

// Fills just the four fields an attachment_updated frame must carry. The optional ones stay empty,
// so the same value serves for frames that leave them out and for one that sends a null width.
Event::AttachmentUpdated updated(std::string kind) {
  Event::AttachmentUpdated event;
  event.attachment_id = "a1";
  event.channel_id = "c1";
  event.kind = std::move(kind);
  event.status = "ready";
  return event;
}

struct Case {
  std::string input;
  std::string error;                                 // message alone; empty: reads as `expected`
  std::shared_ptr<const Event::Variant> expected{};  // shared: a message variant cannot be copied
};

// Wraps one alternative in the full variant. Shared ownership keeps Case copyable, which the
// braced lists need, as std::vector copies its elements out of an initializer list.
template <typename Variant>
std::shared_ptr<const Event::Variant> is(Variant variant) {
  return std::make_shared<const Event::Variant>(std::move(variant));
}

// Expects one outcome from two routes. A case with invalid JSON takes only the direct route,
// because parse_json_content fails on it and the second half is skipped.
void run(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    auto read = parse_realtime_event(c.input);
    EXPECT_EQ(error_message(read), c.error);
    if (read && c.error.empty()) {
      // Stops a case that lacks an expected value before the null pointer is dereferenced. ASSERT
      // returns from run, so the remaining cases are not tried either.
      ASSERT_TRUE(c.expected);
      EXPECT_EQ(read->value, *c.expected);
    }
    // Read from the frame buffered whole, it says the same wherever the text is valid JSON.
    if (auto content = parse_json_content(c.input)) {
      // The content is moved into the reader and must not be used after this call.
      auto buffered = read_realtime_event(std::move(*content));
      EXPECT_EQ(error_message(buffered), c.error) << "buffered";
      if (buffered && c.error.empty()) {
        EXPECT_EQ(buffered->value, *c.expected) << "buffered";
      }
    }
  }
}

TEST(RealtimeEvent, ResolvesTheTagAnywhereInTheObject) {
  auto with_waveform = updated("image");
  // emplace() stores an empty list, which is not the same as no list. This is what "waveform":[]
  // has to read as, while an absent waveform leaves the optional empty.
  with_waveform.waveform.emplace();
  auto full = updated("voice");
  full.width = 1;
  full.height = -2;
  full.duration_ms = 3000;
  full.waveform = std::vector<std::uint8_t>{0, 255};
  full.thumb = "t";
  // An empty text that is present, as opposed to no reason at all.
  full.failed_reason = "";
  std::vector<Case> cases = {
      {R"({"channel_id":"c1","type":"typing","user_id":"u1"})", "", is(Event::Typing{"c1", "u1"})},
      {R"({"type":"presence","user_id":"u1","online":true,"last_seen_at":"x","seq":5})", "",
       is(Event::Presence{"u1", true})},
      {R"({"type":"presence","user_id":"u1","online":false,"extra":1,"extra":2})", "",
       is(Event::Presence{"u1", false})},
      {R"({"type":"message_edited","message_id":"m1","channel_id":"c1","seq":-1,"body":"b","edited_at":"2024-01-05T14:00:00+02:00"})",
       "", is(Event::MessageEdited{"m1", "c1", -1, "b", noon()})},
      {R"({"type":"message_deleted","message_id":"m1","channel_id":"c1","seq":9223372036854775807})", "",
       is(Event::MessageDeleted{"m1", "c1", INT64_MAX})},
      {R"({"type":"reaction","channel_id":"c1","message_id":"m1","user_id":"u1","emoji":"👍","added":false})", "",
       is(Event::Reaction{"c1", "m1", "u1", "👍", false})},
      {R"({"type":"ack","client_msg_id":"k1","message_id":"m1","channel_id":"c1","seq":3})", "",
       is(Event::Ack{"k1", "m1", "c1", 3})},
      {R"({"type":"error","message":"nope"})", "", is(Event::Error{"nope"})},
      {R"({"type":"attachment_updated","attachment_id":"a1","channel_id":"c1","kind":"image","status":"ready"})", "",
       is(updated("image"))},
      {R"({"type":"attachment_updated","attachment_id":"a1","channel_id":"c1","kind":"image","status":"ready","width":null})",
       "", is(updated("image"))},
      {R"({"type":"attachment_updated","attachment_id":"a1","channel_id":"c1","kind":"image","status":"ready","waveform":[]})",
       "", is(with_waveform)},
      {R"({"type":"attachment_updated","attachment_id":"a1","channel_id":"c1","kind":"voice","status":"ready",)"
       R"("width":1,"height":-2,"duration_ms":3000,"waveform":[0,255],"thumb":"t","failed_reason":""})",
       "", is(full)},
      {R"({"type":"\u0074yping","channel_id":"c1","user_id":"u1"})", "", is(Event::Typing{"c1", "u1"})},
      {R"({"\u0074ype":"typing","channel_id":"c1","user_id":"u1"})", "", is(Event::Typing{"c1", "u1"})},
      {"{\"type\":\"typing\",\"channel_id\":\"c1\",\"user_id\":\"u1\"} \r\n\t", "", is(Event::Typing{"c1", "u1"})},
  };
  run(cases);
}

TEST(RealtimeEvent, RefusesBadTags) {
  // An unknown tag is refused as soon as it is read, so "nope" is reported although the text after
  // it is broken. With a known tag the rest of the frame is read first, and a syntax error there
  // comes before any bad field. Tags and the key itself are case-sensitive: "Type" counts as an
  // unknown key, which leaves the tag missing. An empty array also reports a missing tag, while a
  // bare scalar is a wrong type.
  run({
      {R"({"type":"typing","type":"typing","channel_id":"c1","user_id":"u1"})", "duplicate field `type`"},
      {R"({"Type":"typing","channel_id":"c1","user_id":"u1"})", "missing field `type`"},
      {R"({"type":"Message"})", "unknown variant `Message`, " + std::string(unknown_variant_list)},
      {R"({"type":""})", "unknown variant ``, " + std::string(unknown_variant_list)},
      {R"({"type":5})", "invalid type: integer `5`, expected variant identifier"},
      {R"({"type":null})", "invalid type: null, expected variant identifier"},
      {R"({"type":"nope","channel_id":})", "unknown variant `nope`, " + std::string(unknown_variant_list)},
      {R"({})", "missing field `type`"},
      {R"([])", "missing field `type`"},
      {R"("typing")", R"(invalid type: string "typing", expected internally tagged enum RealtimeEvent)"},
      {R"(1)", "invalid type: integer `1`, expected internally tagged enum RealtimeEvent"},
      {R"(true)", "invalid type: boolean `true`, expected internally tagged enum RealtimeEvent"},
      {R"(null)", "invalid type: null, expected internally tagged enum RealtimeEvent"},
      {"", "EOF while parsing a value"},
      {R"({"type":"error","message":"x"} x)", "trailing characters"},
      {R"({"type":"error","message":"x",})", "trailing comma"},
      // The whole frame is read before any field is judged: a syntax error later on wins.
      {R"({"type":"typing","channel_id":5,"user_id":})", "expected value"},
  });
}

TEST(RealtimeEvent, RefusesBadFieldsAfterBuffering) {
  // Numbers keep the kind they were written in: 5.0 and -0 count as floating point and are refused
  // for an integer, even though their value is whole. An integer outside the field's range is an
  // invalid value instead: 9223372036854775808 is one above the i64 maximum, 2147483648 one above
  // that of i32, and 256 one above that of u8. A known key given twice is refused even if both
  // values are null.
  run({
      {R"({"type":"presence","user_id":"u1","online":1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"type":"reaction","channel_id":"c","message_id":"m","user_id":"u","emoji":"e","added":"true"})",
       R"(invalid type: string "true", expected a boolean)"},
      {R"({"type":"presence","user_id":"u1","online":null})", "invalid type: null, expected a boolean"},
      {R"({"type":"message_deleted","message_id":"m","channel_id":"c","seq":5.0})",
       "invalid type: floating point `5.0`, expected i64"},
      {R"({"type":"message_deleted","message_id":"m","channel_id":"c","seq":-0})",
       "invalid type: floating point `-0.0`, expected i64"},
      {R"({"type":"message_deleted","message_id":"m","channel_id":"c","seq":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"type":"attachment_updated","attachment_id":"a1","channel_id":"c1","kind":"k","status":"s","waveform":[256]})",
       "invalid value: integer `256`, expected u8"},
      {R"({"type":"attachment_updated","attachment_id":"a1","channel_id":"c1","kind":"k","status":"s","waveform":[-1]})",
       "invalid value: integer `-1`, expected u8"},
      {R"({"type":"attachment_updated","attachment_id":"a1","channel_id":"c1","kind":"k","status":"s","width":2147483648})",
       "invalid value: integer `2147483648`, expected i32"},
      {R"({"type":"attachment_updated","attachment_id":"a1","channel_id":"c1","kind":"k","status":"s","thumb":null,"thumb":null})",
       "duplicate field `thumb`"},
      {R"({"type":"typing","channel_id":"c1","channel_id":"c1","user_id":"u1"})", "duplicate field `channel_id`"},
      {R"({"type":"error"})", "missing field `message`"},
      {R"({"type":"error","message":null})", "invalid type: null, expected a string"},
      {R"({"type":"message_edited","message_id":"m","channel_id":"c","seq":1,"body":"b","edited_at":null})",
       "invalid type: null, expected an RFC 3339 formatted date and time string"},
      {R"({"type":"message_edited","message_id":"m","channel_id":"c","seq":1,"body":"b","edited_at":"2024-01-05"})",
       "premature end of input"},
      // Value errors come in entry order, before the test for missing fields.
      {R"({"user_id":5,"type":"presence"})", "invalid type: integer `5`, expected a string"},
  });
}

TEST(RealtimeEvent, ReadsTheArrayForm) {
  // The tag comes first and is left out of the counts: ["typing","c1"] has length 1 and needs 2.
  // Too few and too many elements give differently worded errors. Trailing optional fields may be
  // dropped, so four values are enough for attachment_updated although it has ten, but three are
  // not. As with objects, an unknown tag is reported before the unfinished text behind it.
  run({
      {R"(["typing","c1","u1"])", "", is(Event::Typing{"c1", "u1"})},
      {R"(["typing","c1"])", "invalid length 1, expected struct variant RealtimeEvent::Typing with 2 elements"},
      {R"(["typing","c1","u1","x"])", "invalid length 3, expected 2 elements in sequence"},
      {R"(["error"])", "invalid length 0, expected struct variant RealtimeEvent::Error with 1 element"},
      {R"(["error","a","b"])", "invalid length 2, expected 1 element in sequence"},
      {R"(["attachment_updated","a1","c1","image","ready"])", "", is(updated("image"))},
      {R"(["attachment_updated","a1","c1","image"])",
       "invalid length 3, expected struct variant RealtimeEvent::AttachmentUpdated with 10 elements"},
      {R"(["message_edited","m","c",1,"b"])",
       "invalid length 4, expected struct variant RealtimeEvent::MessageEdited with 5 elements"},
      {R"(["message_deleted","m"])",
       "invalid length 1, expected struct variant RealtimeEvent::MessageDeleted with 3 elements"},
      {R"(["reaction","c","m","u","e"])",
       "invalid length 4, expected struct variant RealtimeEvent::Reaction with 5 elements"},
      {R"(["presence"])", "invalid length 0, expected struct variant RealtimeEvent::Presence with 2 elements"},
      {R"(["ack","k","m","c"])", "invalid length 3, expected struct variant RealtimeEvent::Ack with 4 elements"},
      {R"([7,"c1"])", "invalid type: integer `7`, expected variant identifier"},
      {R"(["nope",)", "unknown variant `nope`, " + std::string(unknown_variant_list)},
      {R"(["typing","c1","u1")", "EOF while parsing a list"},
  });
}

TEST(RealtimeEvent, MessageFramesHoldTheirRecord) {
  // Here seq stands before the tag, so it has to be kept until the variant is known. The
  // attachment is in its own array form inside an object frame, with 3 as its sixth value, the
  // size. The status key is not refused.
  auto read = parse_realtime_event(
      R"({"seq":7,"type":"message","id":"m1","channel_id":"c1","author_id":"u1","client_msg_id":"k1","body":"hi",)"
      R"("created_at":"2024-01-05T12:00:00Z","attachments":[["a1","photo","ready","f","image/png",3]],"status":"sent"})");
  ASSERT_TRUE(read) << read.error().text();
  const auto& message = std::get<Event::Message>(read->value);
  // The record is held through a pointer, so this has to pass before the lines below follow it.
  ASSERT_TRUE(message.event);
  EXPECT_EQ(message.event->id, "m1");
  EXPECT_EQ(message.event->seq, 7);
  EXPECT_EQ(message.event->created_at, noon());
  ASSERT_EQ(message.event->attachments.size(), 1u);
  EXPECT_EQ(message.event->attachments[0].size, 3);

  // In the array form the record's values follow the tag directly. Seven of them are enough here,
  // and the body is the sixth.
  auto array = parse_realtime_event(R"(["message","m1","c1","u1","k1",7,"hi","2024-01-05T12:00:00Z"])");
  ASSERT_TRUE(array) << array.error().text();
  EXPECT_EQ(std::get<Event::Message>(array->value).event->body, "hi");

  // A missing field in the record is reported by its own name, just as for the fields of the other
  // variants.
  EXPECT_EQ(error_message(parse_realtime_event(R"({"type":"message","id":"m1"})")), "missing field `channel_id`");
}

TEST(RealtimeEvent, NestingLimitCountsTheFrameAndUnclaimedValues) {
  // Builds a frame nested to the given depth, with the outer object as one level and levels - 1
  // arrays inside it. levels must be at least 1, because a negative count would become huge in the
  // cast to size_t.
  auto frame = [](int levels) {
    std::string text = R"({"type":"error","message":"m","deep":)";
    text.append(static_cast<std::size_t>(levels - 1), '[');
    text.append(static_cast<std::size_t>(levels - 1), ']');
    return text + "}";
  };
  // 126 arrays plus the object make 127 levels, which still pass; one more array makes 128 and is
  // refused. The arrays sit under a key the error variant does not use, so skipped values count
  // towards the limit as well.
  EXPECT_EQ(error_message(parse_realtime_event(frame(127))), "");
  EXPECT_EQ(error_message(parse_realtime_event(frame(128))), "recursion limit exceeded");
}

}  // namespace
}  // namespace quelt::core::testing
