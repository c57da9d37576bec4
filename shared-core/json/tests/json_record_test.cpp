// The record framework: object and array forms, the four key classes, value reading by type
// and the record errors, from text, bytes and buffered content alike.

#include <quelt/json/json_read.hpp>
#include <quelt/json/json_writer.hpp>

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelt::core {
// GoogleTest finds this through the namespace of its argument, so it has to stand outside the
// unnamed namespace. Failed comparisons then show the error text.
void PrintTo(const JsonError& error, std::ostream* out) { *out << error.text(); }

namespace {

struct LinkResponse {
  std::string url;
  friend bool operator==(const LinkResponse&, const LinkResponse&) = default;
};

// The order of the enumerators has to match the names listed in JsonNames<Status> below.
enum class Status { sending, sent, failed };

// One key of every class and type a record uses.
struct Item {
  std::string id;
  std::int64_t size = 0;
  Timestamp at;
  Status status = Status::sending;
  // The one optional key that is not defaulted: an object may omit it or give null, but the array
  // form must hold an element for it.
  std::optional<std::string> note;
  std::optional<std::int32_t> width;
  // Zero when absent, yet an explicit null is an error, since the field has no empty state to hold
  // it.
  std::uint8_t level = 0;
  // Keeps two states apart: null or absent is none, while [] is a present but empty list.
  std::optional<std::vector<std::uint8_t>> wave;
  std::optional<LinkResponse> link;
  std::vector<std::string> tags;
  friend bool operator==(const Item&, const Item&) = default;
};

// Two required keys and one defaulted one.
struct Pair {
  std::string first;
  std::string second;
  bool flag = false;
  friend bool operator==(const Pair&, const Pair&) = default;
};

}  // namespace

// A specialization must be declared in a namespace that encloses the template, so the unnamed
// namespace is closed here and opened again after the last one.
template <>
struct JsonRecord<LinkResponse> {
  // Appears word for word in the error messages, as in "expected struct LinkResponse with 1
  // element".
  static constexpr std::string_view expecting = "struct LinkResponse";
  static constexpr auto keys = std::tuple(required_key("url", &LinkResponse::url));
};

template <>
struct JsonNames<Status> {
  // Matched by position: Status::sent has the value 1 and names[1] is "sent". The list also
  // supplies the names, in this order, for the unknown variant message.
  static constexpr std::array<std::string_view, 3> names = {"sending", "sent", "failed"};
};

template <>
struct JsonRecord<Item> {
  static constexpr std::string_view expecting = "struct Item";
  // The order is part of the format. It fixes the positions in the array form, the order in which
  // keys are written, and which missing field is reported first. Everything after "note" is
  // defaulted, so an array may stop after five of the ten elements.
  static constexpr auto keys =
      std::tuple(required_key("id", &Item::id), required_key("size", &Item::size), required_key("at", &Item::at),
                 required_key("status", &Item::status), optional_key("note", &Item::note),
                 optional_defaulted_key("width", &Item::width), defaulted_key("level", &Item::level),
                 optional_defaulted_key("wave", &Item::wave), optional_defaulted_key("link", &Item::link),
                 defaulted_key("tags", &Item::tags));
};

template <>
struct JsonRecord<Pair> {
  static constexpr std::string_view expecting = "struct Pair";
  // Both required keys come first, so only the last element of an array can be left out.
  static constexpr auto keys = std::tuple(required_key("first", &Pair::first), required_key("second", &Pair::second),
                                          defaulted_key("flag", &Pair::flag));
};

namespace {

// Reads the text through all three sources: text, bytes, and buffered content.
template <typename T>
struct Readings {
  // Kept separately because the sources differ on purpose: text and bytes report a line and
  // column, buffered content does not.
  Result<T, JsonError> text;
  Result<T, JsonError> bytes;
  Result<T, JsonError> content;
};

template <typename T>
Readings<T> read_all(std::string_view input) {
  JsonTextSource source(input);
  auto buffered = buffer_json_content(source);
  // Stays in place if the text cannot be buffered or finish() fails. A malformed input therefore
  // shows this message for content, not the parser's own error.
  Result<T, JsonError> content = unexpected(JsonError{"not buffered"});
  if (buffered && source.finish()) {
    content = read_json_from_content<T>(*buffered);
  }
  return {read_json_text<T>(input), read_json_bytes<T>(input), std::move(content)};
}

// The four required keys without braces, 62 characters long. Columns in the error tables count on
// that length: in object() with "note":7 added, the comma is at column 64 and the 7 at 72.
const std::string_view minimal = R"("id":"i1","size":7,"at":"2024-01-05T10:00:00Z","status":"sent")";

// Appends further members after the required ones; an empty argument adds no comma, which would
// make the text malformed.
std::string object(std::string_view more = "") {
  std::string text = "{" + std::string(minimal);
  if (!more.empty()) text += "," + std::string(more);
  return text + "}";
}

// The value that the text in minimal stands for. The two have to change together, as many cases
// compare one with the other.
Item minimal_item() {
  Item item;
  item.id = "i1";
  item.size = 7;
  item.at = *parse_timestamp("2024-01-05T10:00:00Z");
  item.status = Status::sent;
  return item;
}

// The column is that of the last character read: 2 for the closing brace of {}, 4 for the final
// letter of null.
TEST(JsonRecord, ErrorsOfAOneKeyRecord) {
  struct Case {
    std::string_view input;
    JsonError error;
    std::string_view text;
  };
  const Case cases[] = {
      {"{}", {"missing field `url`", 1, 2}, "missing field `url` at line 1 column 2"},
      {"[]", {"invalid length 0, expected struct LinkResponse with 1 element", 1, 2}, ""},
      {"null", {"invalid type: null, expected struct LinkResponse", 1, 4}, ""},
  };
  for (const auto& c : cases) {
    auto read = read_all<LinkResponse>(c.input);
    ASSERT_FALSE(read.text) << c.input;
    EXPECT_EQ(read.text.error(), c.error) << c.input;
    EXPECT_EQ(read.bytes.error(), c.error) << c.input;
    ASSERT_FALSE(read.content) << c.input;
    // Buffered values carry no positions, so line and column are 0 and text() is the bare message.
    EXPECT_EQ(read.content.error(), (JsonError{c.error.message, 0, 0})) << c.input;
    // An empty text in the table means that the positioned form is not checked for that case.
    if (!c.text.empty()) {
      EXPECT_EQ(read.text.error().text(), c.text);
    }
    EXPECT_EQ(read.content.error().text(), c.error.message);
  }
}

TEST(JsonRecord, ReadsTheObjectForm) {
  struct Case {
    std::string input;
    Item expected;
  };
  // Uses the edges of the small types, 255 for the level and 0 and 255 in the wave, so a narrower
  // range or a signed reading would show.
  Item full = minimal_item();
  full.note = "n";
  full.width = -5;
  full.level = 255;
  full.wave = std::vector<std::uint8_t>{0, 255};
  full.link = LinkResponse{"/f"};
  full.tags = {"a", "b"};
  // Must differ from minimal_item(), whose wave is none; reading [] as none would fail here.
  Item empty_wave = minimal_item();
  empty_wave.wave = std::vector<std::uint8_t>{};
  Item escaped = minimal_item();
  escaped.id = "\xC3\xA9\n";
  // Absent and null optional keys give the same item. Members may come in any order, and 12:00 at
  // +02:00 equals 10:00Z because times are compared as the same instant.
  const Case cases[] = {
      {object(), minimal_item()},
      {object(R"("note":null,"width":null,"wave":null,"link":null)"), minimal_item()},
      {object(R"("note":"n","width":-5,"level":255,"wave":[0,255],"link":{"url":"/f"},"tags":["a","b"])"), full},
      {object(R"("wave":[])"), empty_wave},
      // Unknown keys are skipped, whatever their value; case matters.
      {object(R"("ID":5,"Size":"x","extra":{"deep":[1,{"a":null}],"n":-1.5e3})"), minimal_item()},
      // Keys are compared after their escapes are resolved; the last value wins nothing.
      {R"({"\u0069d":"\u00e9\n","size":7,"at":"2024-01-05T10:00:00Z","status":"sent"})", escaped},
      {R"({"status":"sent","at":"2024-01-05T12:00:00+02:00","size":7,"id":"i1"})", minimal_item()},
      {" \n" + object() + "\n", minimal_item()},
  };
  for (const auto& c : cases) {
    auto read = read_all<Item>(c.input);
    ASSERT_TRUE(read.text) << c.input << ": " << read.text.error().text();
    ASSERT_TRUE(read.bytes) << c.input << ": " << read.bytes.error().text();
    ASSERT_TRUE(read.content) << c.input << ": " << read.content.error().text();
    EXPECT_EQ(*read.text, c.expected) << c.input;
    EXPECT_EQ(*read.bytes, c.expected) << c.input;
    EXPECT_EQ(*read.content, c.expected) << c.input;
  }
}

// The writer follows the same keys: every key in order, none as null, and what it writes
// reads back equal.
TEST(JsonRecord, WritesEveryKeyInOrder) {
  Item full = minimal_item();
  // The quote and the line feed must be escaped when written, while the two UTF-8 bytes are passed
  // through unchanged.
  full.id = "\xC3\xA9\"\n";
  // An empty string is a value, so it is written as "" and must not turn into null.
  full.note = "";
  full.width = -5;
  full.level = 255;
  full.wave = std::vector<std::uint8_t>{0, 255};
  full.link = LinkResponse{"/f"};
  full.tags = {"a", "b"};
  const std::pair<Item, std::string_view> cases[] = {
      {minimal_item(),
       R"({"id":"i1","size":7,"at":"2024-01-05T10:00:00Z","status":"sent","note":null,"width":null,"level":0,)"
       R"("wave":null,"link":null,"tags":[]})"},
      {full,
       "{\"id\":\"\xC3\xA9\\\"\\n\","
       R"("size":7,"at":"2024-01-05T10:00:00Z","status":"sent","note":"","width":-5,"level":255,)"
       R"("wave":[0,255],"link":{"url":"/f"},"tags":["a","b"]})"},
  };
  for (const auto& [item, text] : cases) {
    // Starting with a bracket shows that write_json appends and keeps what the string already
    // holds. With the closing bracket added below, the result is a valid one-element list to read
    // back.
    std::string written = "[";
    write_json(written, item);
    EXPECT_EQ(written, "[" + std::string(text));
    written.push_back(']');
    auto again = read_json_text<std::vector<Item>>(written);
    ASSERT_TRUE(again) << again.error().text();
    EXPECT_EQ(*again, std::vector<Item>{item});
  }
}

struct ErrorCase {
  std::string input;
  std::string message;
  std::size_t column;  // on line 1 of text input
};

void expect_errors(const std::vector<ErrorCase>& cases) {
  for (const auto& c : cases) {
    auto read = read_all<Item>(c.input);
    ASSERT_FALSE(read.text) << c.input;
    EXPECT_EQ(read.text.error(), (JsonError{c.message, 1, c.column})) << c.input;
    ASSERT_FALSE(read.bytes) << c.input;
    EXPECT_EQ(read.bytes.error(), read.text.error()) << c.input;
    ASSERT_FALSE(read.content) << c.input;
    EXPECT_EQ(read.content.error(), (JsonError{c.message, 0, 0})) << c.input;
  }
}

// Two kinds of number failure are kept apart. 9223372036854775808 is still an integer, only too
// large for i64, so it is an invalid value. 18446744073709551616 is 2^64, beyond unsigned 64 bits
// too, so it is read as floating point and is an invalid type. For the same reason 5.0, 1e2 and -0
// are refused although their values are whole.
TEST(JsonRecord, ObjectFormErrors) {
  const std::string_view at = R"("at":"2024-01-05T10:00:00Z")";
  // Columns point to the last character consumed. In {"id":1.5} that is the final 5 at column 9,
  // in {"id":[1]} the opening bracket at 7, and for a missing field the closing brace. A duplicate
  // is reported at the colon after the second key, column 15 in the first such case, before the
  // value is looked at.
  expect_errors({
      {"{}", "missing field `id`", 2},
      {R"({"id":"x"})", "missing field `size`", 10},
      {R"({"id":"x","at":"2024-01-05T10:00:00Z"})", "missing field `size`", 38},
      // Case differs: an unknown key, so the id is missing.
      {R"({"ID":"x","size":1,)" + std::string(at) + R"(,"status":"sent"})", "missing field `id`", 63},
      // A repeated key fails before its second value is read, also after null.
      {R"({"id":"x","id":"x"})", "duplicate field `id`", 15},
      {R"({"note":null,"note":null})", "duplicate field `note`", 20},
      {R"({"tags":[],"tags":5})", "duplicate field `tags`", 18},
      // Value errors come before the missing-field test.
      {R"({"id":5})", "invalid type: integer `5`, expected a string", 7},
      {R"({"id":null})", "invalid type: null, expected a string", 10},
      {R"({"id":true})", "invalid type: boolean `true`, expected a string", 10},
      {R"({"id":1.5})", "invalid type: floating point `1.5`, expected a string", 9},
      {R"({"id":[1]})", "invalid type: sequence, expected a string", 7},
      {R"({"id":{}})", "invalid type: map, expected a string", 7},
      {object(R"("note":7)"), "invalid type: integer `7`, expected a string", 72},
      // Integers are strict.
      {R"({"size":5.0})", "invalid type: floating point `5.0`, expected i64", 11},
      {R"({"size":"5"})", "invalid type: string \"5\", expected i64", 11},
      {R"({"size":-0})", "invalid type: floating point `-0.0`, expected i64", 10},
      {R"({"size":1e2})", "invalid type: floating point `100.0`, expected i64", 11},
      {R"({"size":null})", "invalid type: null, expected i64", 12},
      {R"({"size":9223372036854775808})", "invalid value: integer `9223372036854775808`, expected i64", 27},
      {R"({"size":18446744073709551616})", "invalid type: floating point `1.8446744073709552e19`, expected i64", 28},
      {R"({"width":2147483648})", "invalid value: integer `2147483648`, expected i32", 19},
      {R"({"width":-2147483649})", "invalid value: integer `-2147483649`, expected i32", 20},
      {R"({"level":256})", "invalid value: integer `256`, expected u8", 12},
      {R"({"level":-1})", "invalid value: integer `-1`, expected u8", 11},
      {R"({"level":null})", "invalid type: null, expected u8", 13},
      {R"({"wave":[1,256]})", "invalid value: integer `256`, expected u8", 14},
      {R"({"wave":[1.5]})", "invalid type: floating point `1.5`, expected u8", 12},
      {R"({"wave":"ab"})", "invalid type: string \"ab\", expected a sequence", 12},
      {R"({"tags":null})", "invalid type: null, expected a sequence", 12},
      {R"({"tags":[1]})", "invalid type: integer `1`, expected a string", 10},
      // Timestamps.
      {R"({"at":5})", "invalid type: integer `5`, expected an RFC 3339 formatted date and time string", 7},
      {R"({"at":null})", "invalid type: null, expected an RFC 3339 formatted date and time string", 10},
      {R"({"at":"2024-01-05T10:00:00"})", "premature end of input", 27},
      {R"({"at":"2024-01-05X10:00:00Z"})", "input contains invalid characters", 28},
      {R"({"at":"2024-01-05T10:00:00+24:00"})", "input is out of range", 33},
      {R"({"at":"2024-01-05T10:00:00Z x"})", "trailing input", 30},
      {R"({"at":"2023-02-29T10:00:00Z"})", "input is out of range", 28},
      // Fixed names.
      {R"({"status":"lost"})", "unknown variant `lost`, expected one of `sending`, `sent`, `failed`", 16},
      {R"({"status":"Sent"})", "unknown variant `Sent`, expected one of `sending`, `sent`, `failed`", 16},
      {R"({"status":1})", "invalid type: integer `1`, expected variant identifier", 11},
      // Nested records.
      {object(R"("link":{})"), "missing field `url`", 73},
      {object(R"("link":"x")"), "invalid type: string \"x\", expected struct LinkResponse", 74},
      {object(R"("link":{"url":1})"), "invalid type: integer `1`, expected a string", 79},
      // Not a record at all.
      {"\"x\"", "invalid type: string \"x\", expected struct Item", 3},
      {"5", "invalid type: integer `5`, expected struct Item", 1},
      {"true", "invalid type: boolean `true`, expected struct Item", 4},
  });
}

TEST(JsonRecord, ArrayForm) {
  // The four required values by position. They take 36 characters, so with both brackets the
  // shortest case below ends at column 38.
  const std::string head = R"("i1",7,"2024-01-05T10:00:00Z","sent")";
  struct Case {
    std::string input;
    Item expected;
  };
  Item with_tail = minimal_item();
  with_tail.note = "n";
  with_tail.tags = {"t"};
  // Five elements are enough, since the rest take their defaults. When all ten are given, null
  // suits only the optional ones: level needs 0 and tags needs [].
  const Case cases[] = {
      {"[" + head + ",null]", minimal_item()},
      {"[" + head + ",null,null,0,null,null,[]]", minimal_item()},
      {"[" + head + ",\"n\",null,0,null,null,[\"t\"]]", with_tail},
  };
  for (const auto& c : cases) {
    auto read = read_all<Item>(c.input);
    ASSERT_TRUE(read.text) << c.input << ": " << read.text.error().text();
    ASSERT_TRUE(read.content) << c.input << ": " << read.content.error().text();
    EXPECT_EQ(*read.text, c.expected) << c.input;
    EXPECT_EQ(*read.content, c.expected) << c.input;
  }
  // The optional key that is not defaulted may not be left out.
  expect_errors({
      {"[" + head + "]", "invalid length 4, expected struct Item with 10 elements", 38},
      {"[]", "invalid length 0, expected struct Item with 10 elements", 2},
      {"[" + head + ",null,null,null]", "invalid type: null, expected u8", 52},
  });
}

// Only elements at the end can be dropped, because the position is all that ties a value to its
// key.
TEST(JsonRecord, ArrayFormLeavesOutOnlyDefaultedKeysAtTheEnd) {
  struct Case {
    std::string_view input;
    std::optional<Pair> expected;
    // Two expectations are needed since surplus elements are noticed differently. Text is read
    // forward and stops at the fourth element, column 15, with "trailing characters"; a buffered
    // array has a known size and reports length 4 against 3.
    JsonError text_error;
    JsonError content_error;
  };
  const Case cases[] = {
      {R"(["a","b"])", Pair{"a", "b", false}, {}, {}},
      {R"(["a","b",true])", Pair{"a", "b", true}, {}, {}},
      {R"(["a"])",
       std::nullopt,
       {"invalid length 1, expected struct Pair with 3 elements", 1, 5},
       {"invalid length 1, expected struct Pair with 3 elements"}},
      {R"(["a","b",true,1])",
       std::nullopt,
       {"trailing characters", 1, 15},
       {"invalid length 4, expected 3 elements in sequence"}},
      {R"(["a","b",true,])", std::nullopt, {"trailing comma", 1, 15}, {"-"}},
      {R"(["a","b",null])",
       std::nullopt,
       {"invalid type: null, expected a boolean", 1, 13},
       {"invalid type: null, expected a boolean"}},
  };
  for (const auto& c : cases) {
    auto read = read_all<Pair>(c.input);
    if (c.expected) {
      ASSERT_TRUE(read.text) << c.input << ": " << read.text.error().text();
      ASSERT_TRUE(read.content) << c.input << ": " << read.content.error().text();
      EXPECT_EQ(*read.text, *c.expected);
      EXPECT_EQ(*read.content, *c.expected);
      continue;
    }
    ASSERT_FALSE(read.text) << c.input;
    EXPECT_EQ(read.text.error(), c.text_error) << c.input;
    // A dash marks input that is malformed as JSON, here the trailing comma. It never becomes a
    // buffered value, so there is no record error to compare.
    if (c.content_error.message != "-") {
      ASSERT_FALSE(read.content) << c.input;
      EXPECT_EQ(read.content.error(), c.content_error) << c.input;
    }
  }
}

// Column 6 is the opening quote of "b", so the text reader fails before it reads the surplus
// value. The buffered message also uses the singular "1 element".
TEST(JsonRecord, SurplusOfAOneKeyRecord) {
  auto read = read_all<LinkResponse>(R"(["a","b"])");
  EXPECT_EQ(read.text.error(), (JsonError{"trailing characters", 1, 6}));
  EXPECT_EQ(read.content.error(), (JsonError{"invalid length 2, expected 1 element in sequence"}));
}

TEST(JsonRecord, WholeDocument) {
  // White space after the value is allowed; anything else there is an error.
  EXPECT_TRUE(read_json_text<LinkResponse>("{\"url\":\"a\"}\n"));
  auto second = read_json_text<LinkResponse>("{\"url\":\"a\"} {\"url\":\"b\"}");
  ASSERT_FALSE(second);
  // The first record takes 11 characters and a space follows, so column 13 is the brace that opens
  // the second one.
  EXPECT_EQ(second.error(), (JsonError{"trailing characters", 1, 13}));
  auto empty = read_json_text<LinkResponse>("");
  // Nothing was read, so the column is 0 while the line is already 1.
  EXPECT_EQ(empty.error(), (JsonError{"EOF while parsing a value", 1, 0}));
  // The value of an unknown key is skipped but still has to be valid JSON: the missing comma is
  // found at the 2, column 9, although no field wants the list.
  auto unknown_malformed = read_json_text<LinkResponse>(R"({"x":[1 2],"url":"a"})");
  EXPECT_EQ(unknown_malformed.error(), (JsonError{"expected `,` or `]`", 1, 9}));
  auto over_lines = read_json_text<LinkResponse>("{\n  \"url\": 5\n}");
  EXPECT_EQ(over_lines.error(), (JsonError{"invalid type: integer `5`, expected a string", 2, 10}));
}

TEST(JsonRecord, ListsOfRecords) {
  // The form is chosen for each element, so one list may mix objects and arrays.
  auto list = read_json_text<std::vector<LinkResponse>>(R"([{"url":"a"},["b"]])");
  ASSERT_TRUE(list) << list.error().text();
  EXPECT_EQ(*list, (std::vector<LinkResponse>{{"a"}, {"b"}}));
  EXPECT_TRUE(read_json_text<std::vector<LinkResponse>>("[]")->empty());
  EXPECT_EQ(read_json_text<std::vector<LinkResponse>>("{}").error(),
            (JsonError{"invalid type: map, expected a sequence", 1, 1}));
  // Positions count from the start of the whole text, not of the element: the closing brace of the
  // second record is at column 15.
  EXPECT_EQ(read_json_text<std::vector<LinkResponse>>(R"([{"url":"a"},{}])").error(),
            (JsonError{"missing field `url`", 1, 15}));
  EXPECT_EQ(read_json_text<std::vector<LinkResponse>>("[{\"url\":\"a\"},]").error(),
            (JsonError{"trailing comma", 1, 14}));
  // At the end of input the column is that of the last character present, here the twelfth.
  EXPECT_EQ(read_json_text<std::vector<LinkResponse>>("[{\"url\":\"a\"}").error(),
            (JsonError{"EOF while parsing a list", 1, 12}));
}

TEST(JsonRecord, NestingLimitCountsRecordLevels) {
  std::string deep;
  // The object that surrounds this text in the reading below takes the first level and the arrays
  // the next 126, so the innermost record opens the 128th.
  for (int i = 0; i < 126; ++i) deep += "[";
  deep += R"({"url":"a"})";
  for (int i = 0; i < 126; ++i) deep += "]";
  using Nested = std::vector<std::vector<std::vector<LinkResponse>>>;
  // The record sits at level 127 inside 126 arrays: the skipped and the kept reading agree.
  auto read = read_json_text<LinkResponse>(R"({"x":)" + deep + R"(,"url":"a"})");
  // The deep value sits under the unknown key "x", so skipping has to count levels just as reading
  // into fields does.
  EXPECT_EQ(read.error().message, "recursion limit exceeded");
  EXPECT_TRUE(read_json_text<Nested>(R"([[[{"url":"a"}]]])"));
}

}  // namespace
}  // namespace quelt::core
