/*
 * Checks how attachments are read from JSON, as objects and as positional arrays, and how they are
 * written. Expected records start from plain(), so a case states just what differs from it. The
 * table loops compare the error message first and look at the record after a successful read. The
 * last test sends the same lists through the server message and realtime event readers, which
 * agree except in how they report surplus elements.
 */
#include "read_outcome.hpp"

#include <quelt/records/attachment.hpp>
#include <quelt/records/realtime_event.hpp>
#include <quelt/records/server_message.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quelt::core::testing {
namespace {

// Has no braces, so that object_with can add more keys before closing the object. The values must
// stay equal to those in plain(), or the accepted cases built from them fail.
constexpr std::string_view required =
    R"("id":"a1","kind":"photo","status":"ready","filename":"f.png","mime":"image/png","size":10)";

// Sets the six values of the required fragment. The optional fields keep their defaults, which the
// cases expect for absent keys and for null alike.
Attachment basic(std::string id, std::string kind, std::string status, std::string filename, std::string mime,
                 std::int64_t size) {
  Attachment attachment;
  attachment.id = std::move(id);
  attachment.kind = std::move(kind);
  attachment.status = std::move(status);
  attachment.filename = std::move(filename);
  attachment.mime = std::move(mime);
  attachment.size = size;
  return attachment;
}

Attachment plain() { return basic("a1", "photo", "ready", "f.png", "image/png", 10); }

template <typename Change>
Attachment plain_with(Change change) {
  Attachment attachment = plain();
  change(attachment);
  return attachment;
}

// Each case is one attachment, read through the column reader as a one-element list.
struct ReadCase {
  std::string input;
  std::string_view error;  // empty: reads as `expected`
  Attachment expected{};
};

// The extra text must be empty or start with a comma, since it directly follows the last required
// value.
std::string object_with(std::string_view extra) { return "{" + std::string(required) + std::string(extra) + "}"; }

TEST(Attachment, ReadsObjectsWithTheValueRules) {
  // Keys match by exact case and unknown ones are skipped, so "Width" leaves width unset. Null is
  // accepted for the optional fields but refused for kind and size. Integers are judged by
  // notation as well as range: 3.0 is no i32, and 1e3 is reported as 1000.0. A repeated key is
  // refused even when both values are null, as with thumb.
  const std::vector<ReadCase> cases = {
      {object_with(""), "", plain()},
      {object_with(
           R"(,"width":null,"height":null,"duration_ms":null,"waveform":null,"thumb":null,"failed_reason":null)"),
       "", plain()},
      {object_with(
           R"(,"width":2147483647,"height":-5,"duration_ms":-2147483648,"waveform":[0,255],"thumb":"","failed_reason":"x")"),
       "", plain_with([](Attachment& a) {
         // This case holds both ends of the 32-bit range; one step further, 2147483648 or
         // -2147483649, is refused in later cases. The waveform does the same for u8 with 0 and
         // 255 against -1 and 256.
         a.width = 2147483647;
         a.height = -5;
         a.duration_ms = -2147483648;
         a.waveform = std::vector<std::uint8_t>{0, 255};
         // An empty string is a present value, distinct from the nullopt that null or an absent
         // key gives.
         a.thumb = "";
         a.failed_reason = "x";
       })},
      {object_with(R"(,"waveform":[])"), "", plain_with([](Attachment& a) { a.waveform.emplace(); })},
      {R"({"id":"a","kind":"k","status":"s","filename":"f","mime":"m","size":-1})", "",
       basic("a", "k", "s", "f", "m", -1)},
      {object_with(R"(,"Width":5,"nested":{"a":[1,{"b":[]}]})"), "", plain()},
      {R"({})", "missing field `id`"},
      {R"({"id":"a","status":"s","filename":"f","mime":"m"})", "missing field `kind`"},
      {R"({"id":"a","kind":"k","status":"s","filename":"f","mime":"m"})", "missing field `size`"},
      {R"({"id":"a","kind":"k","status":"s","filename":"f","mime":"m","size":null})",
       "invalid type: null, expected i64"},
      {R"({"id":"a","kind":"k","status":"s","filename":"f","mime":"m","size":12.5})",
       "invalid type: floating point `12.5`, expected i64"},
      {R"({"id":"a","kind":"k","status":"s","filename":"f","mime":"m","size":1e3})",
       "invalid type: floating point `1000.0`, expected i64"},
      {R"({"id":"a","kind":"k","status":"s","filename":"f","mime":"m","size":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"id":"a","kind":null,"status":"s","filename":"f","mime":"m","size":1})",
       "invalid type: null, expected a string"},
      {object_with(R"(,"width":2147483648)"), "invalid value: integer `2147483648`, expected i32"},
      {object_with(R"(,"width":-2147483649)"), "invalid value: integer `-2147483649`, expected i32"},
      {object_with(R"(,"width":3.0)"), "invalid type: floating point `3.0`, expected i32"},
      {object_with(R"(,"waveform":[256])"), "invalid value: integer `256`, expected u8"},
      {object_with(R"(,"waveform":[-1])"), "invalid value: integer `-1`, expected u8"},
      {object_with(R"(,"waveform":[1.5])"), "invalid type: floating point `1.5`, expected u8"},
      {object_with(R"(,"waveform":"abc")"), R"(invalid type: string "abc", expected a sequence)"},
      {object_with(R"(,"thumb":1)"), "invalid type: integer `1`, expected a string"},
      {object_with(R"(,"thumb":null,"thumb":null)"), "duplicate field `thumb`"},
      {object_with(R"(,"id":"a1")"), "duplicate field `id`"},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.input);
    auto read = read_json_text<std::vector<Attachment>>("[" + c.input + "]");
    EXPECT_EQ(error_message(read), c.error);
    // EXPECT_EQ lets the loop go on after a mismatch, so this guard keeps a failed read from being
    // dereferenced.
    if (read && c.error.empty()) {
      // A wrong size must end the test here, because front() on an empty vector is undefined.
      ASSERT_EQ(read->size(), 1u);
      EXPECT_EQ(read->front(), c.expected);
    }
  }
}

TEST(Attachment, ReadsTheArrayFormAndTheColumn) {
  // Inputs here are whole columns, brackets included. Array values go by position: after the six
  // required ones, 1 and 2 land in width and height. Optional values at the end may be left out,
  // but five values are too few because size is missing. One bad element, such as the "x" after a
  // good object, fails the whole list.
  const std::vector<ReadCase> cases = {
      {R"([["a1","photo","ready","f.png","image/png",10]])", "", plain()},
      {R"([["a1","photo","ready","f.png","image/png",10,null,null,null,null,null,null]])", "", plain()},
      {R"([["a1","photo","ready","f.png","image/png",10,1,2]])", "", plain_with([](Attachment& a) {
         a.width = 1;
         a.height = 2;
       })},
      {R"([["a1","photo","ready","f.png","image/png"]])",
       "invalid length 5, expected struct Attachment with 12 elements"},
      {R"([["a1","photo","ready","f.png","image/png",10,null,null,null,null,null,null,null]])", "trailing characters"},
      {R"([["a1","photo","ready","f.png","image/png",10,null,null,null,null,null,null,]])", "trailing comma"},
      {R"([null])", "invalid type: null, expected struct Attachment"},
      {R"([{"id":"a1","kind":"photo","status":"ready","filename":"f.png","mime":"image/png","size":10},"x"])",
       R"(invalid type: string "x", expected struct Attachment)"},
      {R"([5])", "invalid type: integer `5`, expected struct Attachment"},
      {R"({"id":"a1","kind":"photo","status":"ready","filename":"f.png","mime":"image/png","size":10})",
       "invalid type: map, expected a sequence"},
      {R"(null)", "invalid type: null, expected a sequence"},
      {R"([] x)", "trailing characters"},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.input);
    auto read = read_json_text<std::vector<Attachment>>(c.input);
    EXPECT_EQ(error_message(read), c.error);
    if (read && c.error.empty()) {
      ASSERT_EQ(read->size(), 1u);
      EXPECT_EQ(read->front(), c.expected);
    }
  }
  // Kept out of the table because its loop insists on exactly one element. Whitespace after the
  // array is accepted, unlike the x in the last case above.
  auto empty = read_json_text<std::vector<Attachment>>("[] \n");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST(Attachment, WritesEveryKeyInOrder) {
  std::string out;
  write_json(out, plain());
  EXPECT_EQ(out, R"({"id":"a1","kind":"photo","status":"ready","filename":"f.png","mime":"image/png","size":10,)"
                 R"("width":null,"height":null,"duration_ms":null,"waveform":null,"thumb":null,"failed_reason":null})");
  out.clear();
  write_json(out, plain_with([](Attachment& a) {
               a.size = -1;
               a.width = -5;
               // Makes a present but empty list, which is written as [] where an unset one is
               // written as null.
               a.waveform.emplace();
               a.thumb = "";
             }));
  EXPECT_EQ(out, R"({"id":"a1","kind":"photo","status":"ready","filename":"f.png","mime":"image/png","size":-1,)"
                 R"("width":-5,"height":null,"duration_ms":null,"waveform":[],"thumb":"","failed_reason":null})");
  out.clear();
  write_json(out, std::vector<Attachment>{});
  EXPECT_EQ(out, "[]");
}

TEST(Attachment, PlaceholderOfAnUploadingFile) {
  std::string out;
  // The placeholder fills the non-optional fields with empty strings and 0, so the id and the
  // uploading status are all it tells; the optional fields stay null.
  write_json(out, new_uploading_attachment("up1"));
  EXPECT_EQ(out, R"({"id":"up1","kind":"","status":"uploading","filename":"","mime":"","size":0,)"
                 R"("width":null,"height":null,"duration_ms":null,"waveform":null,"thumb":null,"failed_reason":null})");
}

TEST(Attachment, WrittenColumnReadsBackEqual) {
  // The second record gathers the hard values: quotes, a backslash, control characters, Cyrillic
  // text, the smallest 64-bit size, both 32-bit limits and an empty thumb.
  const std::vector<Attachment> list = {
      plain(),
      {"\"q\"\\", "\x01\x1f", "Готово", "имя файла.ogg", "audio/ogg", INT64_MIN, INT32_MIN, INT32_MAX, 0,
       std::vector<std::uint8_t>{0, 1, 128, 255}, "", "\n"},
      new_uploading_attachment(""),
  };
  std::string column;
  write_json(column, list);
  auto read = read_json_text<std::vector<Attachment>>(column);
  // The streamed text is evaluated only when the assertion fails, which is when there is an error
  // to take.
  ASSERT_TRUE(read) << read.error().text();
  EXPECT_EQ(*read, list);
}

TEST(Attachment, ServerAndRealtimeListsRefuseTheSameAndDifferOnSurplus) {
  // Both prefixes stop right after the attachments key, so the case's text and a closing brace
  // complete the object.
  constexpr std::string_view server_prefix =
      R"({"id":"i","channel_id":"c","author_id":"a","client_msg_id":"k","seq":1,"body":"b","created_at":"2024-01-05T10:00:00Z","attachments":)";
  constexpr std::string_view frame_prefix =
      R"({"type":"message","id":"i","channel_id":"c","author_id":"a","client_msg_id":"k","seq":1,"body":"b","created_at":"2024-01-05T10:00:00Z","attachments":)";
  struct Case {
    std::string_view attachments;
    std::string_view server_error;
    std::string_view frame_error;
  };
  // Null is refused as a list, although optional fields inside an attachment take it. With
  // thirteen values the server reader reports the surplus as trailing characters, while the
  // realtime reader gives the total, 13 against 12.
  const std::vector<Case> cases = {
      {"[]", "", ""},
      {"null", "invalid type: null, expected a sequence", "invalid type: null, expected a sequence"},
      {R"([["a","k","s","f","m",1],null])", "invalid type: null, expected struct Attachment",
       "invalid type: null, expected struct Attachment"},
      {R"([["a","k","s","f","m",1,null,null,null,null,null,null,null]])", "trailing characters",
       "invalid length 13, expected 12 elements in sequence"},
      {R"([{"id":"a","kind":"k","status":"s","filename":"f","mime":"m","size":1,"waveform":[300]}])",
       "invalid value: integer `300`, expected u8", "invalid value: integer `300`, expected u8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attachments);
    EXPECT_EQ(error_message(parse_server_message(std::string(server_prefix) + std::string(c.attachments) + "}")),
              c.server_error);
    EXPECT_EQ(error_message(parse_realtime_event(std::string(frame_prefix) + std::string(c.attachments) + "}")),
              c.frame_error);
  }
}

}  // namespace
}  // namespace quelt::core::testing
