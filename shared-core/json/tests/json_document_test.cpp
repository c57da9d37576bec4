// The document rules every JSON reading shares: white space, strict syntax and its error
// messages with their positions, the nesting limit, UTF-8 checks of bytes input, and the
// generic values of parse_json_value and the buffered ones of parse_json_content.

#include <quelt/json/json_content.hpp>
#include <quelt/json/json_read.hpp>
#include <quelt/json/json_value.hpp>
#include <quelt/json/json_writer.hpp>

#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <string_view>
#include <vector>

namespace quelt::core {
namespace {

// One refused input with the message and position it must give. The column counts bytes from 1 up
// to the last one read on that line; it is 0 when nothing on the line has been read, as for empty
// input or right after a line feed.
struct SyntaxCase {
  std::string_view input;
  std::string_view message;
  std::size_t line;
  std::size_t column;
};

std::string write(const JsonValue& value) {
  std::string out;
  write_json_value(out, value);
  return out;
}

TEST(JsonDocument, SyntaxErrorsCarryTheirPosition) {
  const SyntaxCase cases[] = {
      {"", "EOF while parsing a value", 1, 0},
      {" \t\r\n", "EOF while parsing a value", 2, 0},
      {"\xEF\xBB\xBF{}", "expected value", 1, 1},
      {"\f1", "expected value", 1, 1},
      {"[1", "EOF while parsing a list", 1, 2},
      {"{\"a\":1", "EOF while parsing an object", 1, 6},
      {"\"abc", "EOF while parsing a string", 1, 4},
      {"[1,", "EOF while parsing a value", 1, 3},
      {"{\"a\" 1}", "expected `:`", 1, 6},
      {"{\"a\"", "EOF while parsing an object", 1, 4},
      {"[1 2]", "expected `,` or `]`", 1, 4},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}`", 1, 8},
      {"nul", "EOF while parsing a value", 1, 3},
      {"nulx", "expected ident", 1, 4},
      {"True", "expected value", 1, 1},
      {"NaN", "expected value", 1, 1},
      {"'a'", "expected value", 1, 1},
      {"+1", "expected value", 1, 1},
      {".5", "expected value", 1, 1},
      {"/* */ 1", "expected value", 1, 1},
      {"\"\\x\"", "invalid escape", 1, 3},
      {"\"\\'\"", "invalid escape", 1, 3},
      {"-", "EOF while parsing a value", 1, 1},
      {"-a", "invalid number", 1, 2},
      {"01", "invalid number", 1, 2},
      {"-01", "invalid number", 1, 3},
      {"1.", "EOF while parsing a value", 1, 2},
      {"1.e5", "invalid number", 1, 3},
      {"1e", "EOF while parsing a value", 1, 2},
      {"1e+", "EOF while parsing a value", 1, 3},
      {"1ex", "invalid number", 1, 3},
      {"1e400", "number out of range", 1, 5},
      {"-1.8e308", "number out of range", 1, 8},
      {"\"\\uDC00\"", "invalid unicode code point", 1, 7},
      {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string", 1, 3},
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string", 2, 0},
      {"{1:2}", "key must be a string", 1, 2},
      {"{\"a\":1,2:3}", "key must be a string", 1, 8},
      {"{\"a\":1,}", "trailing comma", 1, 8},
      {"[1,]", "trailing comma", 1, 4},
      {"[1, \n ]", "trailing comma", 2, 2},
      {"\"\\uD800\"", "lone leading surrogate in hex escape", 1, 7},
      {"\"\\uD800\\n\"", "lone leading surrogate in hex escape", 1, 8},
      {"\"\\uD800\\u0041\"", "lone leading surrogate in hex escape", 1, 13},
      {"\"\\u12G4\"", "unexpected end of hex escape", 1, 6},
      {"\"\\u12\"", "unexpected end of hex escape", 1, 6},
      {"\"\\u12", "EOF while parsing a string", 1, 5},
      {"1 2", "trailing characters", 1, 3},
      {"{}x", "trailing characters", 1, 3},
      {"[]\n\n  ]", "trailing characters", 3, 3},
  };
  for (const auto& c : cases) {
    auto read = parse_json_value(c.input);
    // ASSERT leaves the test at the first input that is wrongly accepted, because there would be
    // no error to look at below. Streaming the input names the failing case.
    ASSERT_FALSE(read) << c.input;
    EXPECT_EQ(read.error().message, c.message) << c.input;
    EXPECT_EQ(read.error().line, c.line) << c.input;
    EXPECT_EQ(read.error().column, c.column) << c.input;
  }
}

// Just these four bytes may stand around tokens. Vertical tab, form feed and the UTF-8 no-break
// space (C2 A0) are refused like any other unexpected byte.
TEST(JsonDocument, WhiteSpaceIsSpaceTabLineFeedAndCarriageReturn) {
  auto read = parse_json_value(" \t\r\n[ 1 ,\t2\r\n]\n");
  ASSERT_TRUE(read) << read.error().text();
  EXPECT_EQ(write(*read), "[1,2]");
  for (std::string_view space : {"\v", "\f", "\xC2\xA0"}) {
    auto bad = parse_json_value(std::string(space) + "1");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message, "expected value");
  }
}

TEST(JsonDocument, ErrorTextNamesThePositionWhenKnown) {
  EXPECT_EQ((JsonError{"missing field `url`", 1, 2}.text()), "missing field `url` at line 1 column 2");
  EXPECT_EQ((JsonError{"missing field `url`", 0, 0}.text()), "missing field `url`");
}

// Builds depth openers, the inner text and depth closers: nested(2, '[', ']') gives "[[]]".
std::string nested(std::size_t depth, char open, char close, std::string_view inner = "") {
  return std::string(depth, open) + std::string(inner) + std::string(depth, close);
}

TEST(JsonDocument, NestsAtMost127Levels) {
  EXPECT_TRUE(parse_json_value(nested(127, '[', ']')));
  auto deep = parse_json_value(nested(128, '[', ']'));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().message, "recursion limit exceeded");
  // The error stands at the 128th opening bracket, the first one too deep, before any closer is
  // read.
  EXPECT_EQ(deep.error().column, 128u);

  // The same limit for objects: 127 of them around a number pass, and one array around those makes
  // 128 levels, so arrays and objects share one count.
  std::string objects;
  for (int i = 0; i < 127; ++i) objects += "{\"a\":";
  objects += "1" + std::string(127, '}');
  EXPECT_TRUE(parse_json_value(objects));
  EXPECT_EQ(parse_json_value("[" + objects + "]").error().message, "recursion limit exceeded");
  // A closed level frees its place again.
  EXPECT_TRUE(parse_json_value("[" + nested(126, '[', ']') + "," + nested(126, '[', ']') + "]"));
}

// A buffer keeps what came, repeated keys too; as a value it is refused when an object repeats
// a key at any depth.
TEST(JsonDocument, BufferedContentBecomesAValueOnlyWithEachKeyOnce) {
  // One input, read into a buffer first and then turned into a value, which either succeeds with
  // the given text or fails with the given error.
  struct Case {
    std::string_view input;
    std::string_view written;  // of the value; empty: refused with `error`
    std::string_view error = {};
  };
  // The first case shows the keys sorted at each depth while array order stays. The fourth repeats
  // `k` with another key in between, so the check cannot rely on neighbours. The last uses `b` in
  // two separate objects, which is no repetition.
  const Case cases[] = {
      {R"({"b":1,"a":[{"d":null,"c":-1}]})", R"({"a":[{"c":-1,"d":null}],"b":1})"},
      {R"([true,"t",1.5,18446744073709551615,-9223372036854775808,{}])",
       R"([true,"t",1.5,18446744073709551615,-9223372036854775808,{}])"},
      {R"({"a":1,"a":1})", "", "duplicate field `a`"},
      {R"([{"x":{"k":true,"j":0,"k":false}}])", "", "duplicate field `k`"},
      {R"({"a":{"b":1},"c":[{"b":2}]})", R"({"a":{"b":1},"c":[{"b":2}]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    auto content = parse_json_content(c.input);
    ASSERT_TRUE(content) << content.error().text();
    auto value = json_value_from_content(std::move(*content));
    if (c.written.empty()) {
      ASSERT_FALSE(value);
      // The expected error is made from the message alone: a refusal at this stage names the key
      // but gives no position.
      EXPECT_EQ(value.error(), (JsonError{std::string(c.error)}));
    } else {
      ASSERT_TRUE(value) << value.error().text();
      EXPECT_EQ(write(*value), c.written);
    }
  }
  // Read as a buffer, both `b` members survive in arrival order, where parse_json_value would sort
  // the keys and keep the last one.
  auto repeated = parse_json_content(R"({"b":1,"a":2,"b":3})");
  ASSERT_TRUE(repeated);
  const auto& members = std::get<JsonContent::Object>(repeated->data);
  // Stops here on a wrong size, since the next line indexes three members.
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[0].first + members[1].first + members[2].first, "bab");
  EXPECT_EQ(parse_json_content("[1] 2").error().message, "trailing characters");
  EXPECT_EQ(parse_json_content(nested(128, '[', ']')).error().message, "recursion limit exceeded");
}

// The spelling decides the type held. A whole number without fraction or exponent is unsigned when
// it fits in 64 bits, signed when negative, and a double beyond those ranges; "5.0" and "1e2" are
// doubles although their values are whole.
TEST(JsonDocument, NumbersAreHeldAsTheyAreWritten) {
  struct Case {
    std::string_view input;
    JsonValue expected;
  };
  // The cases sit on the edges: 18446744073709551615 is the largest unsigned value and one more
  // becomes a double. 10000000000000000000 and 99999999999999999999 both have twenty digits but
  // only the first fits, so the digit count alone cannot decide. "-0" is a double because an
  // integer has no negative zero, and 1e-400 underflows to 0 while 1e400 is an error.
  const Case cases[] = {
      {"0", JsonValue(std::uint64_t{0})},
      {"18446744073709551615", JsonValue(std::uint64_t{18446744073709551615u})},
      {"-1", JsonValue(std::int64_t{-1})},
      {"-9223372036854775808", JsonValue(std::int64_t{-9223372036854775807 - 1})},
      {"-0", JsonValue(-0.0)},
      {"18446744073709551616", JsonValue(18446744073709551616.0)},
      {"10000000000000000000", JsonValue(std::uint64_t{10000000000000000000u})},
      {"99999999999999999999", JsonValue(1e20)},
      {"184467440737095516150", JsonValue(184467440737095516150.0)},
      {"0.1234567890123456789", JsonValue(0.1234567890123456789)},
      {"-65.613616999999977", JsonValue(-65.613616999999977)},
      {"12345678.12345678e-8", JsonValue(0.1234567812345678)},
      {"-9223372036854775809", JsonValue(-9223372036854775809.0)},
      {"5.0", JsonValue(5.0)},
      {"1e2", JsonValue(100.0)},
      {"1E-2", JsonValue(0.01)},
      {"2.5e+3", JsonValue(2500.0)},
      {"1e-400", JsonValue(0.0)},
  };
  for (const auto& c : cases) {
    auto read = parse_json_value(c.input);
    ASSERT_TRUE(read) << c.input << ": " << read.error().text();
    // Checks which alternative is held apart from the value, so a right number in the wrong type
    // is reported as such.
    EXPECT_EQ(read->data().index(), c.expected.data().index()) << c.input;
    EXPECT_EQ(*read, c.expected) << c.input;
  }
  // -0.0 == 0.0 holds for doubles, so the comparison in the loop cannot show a lost sign.
  EXPECT_TRUE(std::signbit(*parse_json_value("-0")->as_double()));
  EXPECT_EQ(write(*parse_json_value("[1.23456789,2.5,3.123456789012]")), "[1.23456789,2.5,3.123456789012]");
  // The x right after nine fraction digits must end the number and be reported as what follows it,
  // not be taken in as a digit.
  EXPECT_EQ(parse_json_value("1.123456789x").error().message, "trailing characters");
}

TEST(JsonDocument, TextsResolveTheirEscapes) {
  auto read = parse_json_value(R"(["\"\\\/\b\f\n\r\t", "\u00e9\u20AC\ud83d\ude00", "\u0000"])");
  ASSERT_TRUE(read) << read.error().text();
  const auto& texts = *read->as_array();
  EXPECT_EQ(*texts[0].as_string(), "\"\\/\b\f\n\r\t");
  EXPECT_EQ(*texts[1].as_string(), "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  // Built by count, because a string made from the literal "\0" would end at the zero byte and be
  // empty.
  EXPECT_EQ(*texts[2].as_string(), std::string(1, '\0'));
}

TEST(JsonDocument, ObjectsHoldEachKeyOnceInByteOrder) {
  // Byte order puts "B" (0x42) before "a" (0x61), and the escaped U+00E9 last, as its first byte
  // is 0xC3. The second `b` replaces the first, so an object is written where 1 came earlier.
  auto read = parse_json_value(R"({"b":1,"a":2,"B":3,"b":{"z":null,"y":[]},"\u00e9":4})");
  ASSERT_TRUE(read) << read.error().text();
  EXPECT_EQ(write(*read), "{\"B\":3,\"a\":2,\"b\":{\"y\":[],\"z\":null},\"\xC3\xA9\":4}");
  ASSERT_NE(read->find("b"), nullptr);
  EXPECT_NE(read->find("b")->find("z"), nullptr);
  EXPECT_EQ(read->find("c"), nullptr);
  // Keys in order up to a repeated one.
  auto repeated = parse_json_value(R"({"a":1,"b":2,"b":3})");
  ASSERT_TRUE(repeated) << repeated.error().text();
  // The run a, b is ascending, but the second `b` is not greater than the first, so the input must
  // not pass as already sorted with both members kept.
  EXPECT_EQ(write(*repeated), R"({"a":1,"b":3})");
  // Keys with escapes around an inner object that has its own.
  auto escaped = parse_json_value(R"({"\u0062x":{"\u0061":1,"c":2,"\u0062":3},"a":[{"\u007a":0}],"\u0061\u0061":4})");
  ASSERT_TRUE(escaped) << escaped.error().text();
  // The inner objects' escaped keys are dropped when those objects close, while "bx" from the
  // outer one must still be intact and "aa" is added after it. Mixing up their places would show
  // as wrong key names here.
  EXPECT_EQ(write(*escaped), R"({"a":[{"z":0}],"aa":4,"bx":{"a":1,"b":3,"c":2}})");

  // An object built from members in code follows the same rules as a parsed one: keys sorted, the
  // last `k` kept.
  JsonValue::Object members;
  members.emplace_back("k", JsonValue(true));
  members.emplace_back("a", JsonValue(std::string("x")));
  members.emplace_back("k", JsonValue(false));
  EXPECT_EQ(write(JsonValue::object(std::move(members))), R"({"a":"x","k":false})");
}

TEST(JsonDocument, StringListToJsonValue) {
  // No strings give an empty array, not null.
  EXPECT_EQ(write(string_list_to_json_value({})), "[]");
  const std::vector<std::string> ids = {"b", "a", "q\"uote"};
  const JsonValue list = string_list_to_json_value(ids);
  // List order is kept, not sorted. The backslash belongs to the written text; the held string has
  // just the quote.
  EXPECT_EQ(write(list), R"(["b","a","q\"uote"])");
  EXPECT_EQ(*list.as_array()->at(2).as_string(), "q\"uote");
}

// Bytes input checks the UTF-8 of kept texts and keys; the values of skipped keys are only
// scanned, and text input is taken as it is.
struct Link {
  std::string url;
};

}  // namespace

// A specialization has to stand in a namespace that encloses its template, so the anonymous
// namespace is closed before it and reopened after.
template <>
struct JsonRecord<Link> {
  static constexpr std::string_view expecting = "struct Link";
  // With `url` as the one known key, every other key in these tests makes the reader skip its
  // value.
  static constexpr auto keys = std::tuple(required_key("url", &Link::url));
};

namespace {

TEST(JsonDocument, BytesInputMustBeUtf8WhereKept) {
  struct Case {
    std::string_view input;
    // Applies to reading as bytes; the same input read as text must succeed in every case.
    bool bytes_ok;
  };
  // The invalid bytes inside the skipped array pass even as a key of an inner object, whereas an
  // unknown key of the record itself is checked, because its text is read to be matched.
  const Case cases[] = {
      {"{\"url\":\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"}", true},
      {"{\"url\":\"a\",\"skip\":\"\xFF\xFE\"}", true},
      {"{\"url\":\"a\",\"skip\":[\"\xC0\x80\",{\"\xFF\":1}]}", true},
      {"{\"url\":\"\xFF\"}", false},
      {"{\"url\":\"\xC0\xAF\"}", false},          // overlong
      {"{\"url\":\"\xED\xA0\x80\"}", false},      // a surrogate
      {"{\"url\":\"\xF4\x90\x80\x80\"}", false},  // beyond U+10FFFF
      {"{\"url\":\"\xE2\x82\"}", false},          // cut short
      {"{\"\xFF\":1,\"url\":\"a\"}", false},      // an unknown key is still a kept key text
  };
  for (const auto& c : cases) {
    auto from_bytes = read_json_bytes<Link>(c.input);
    EXPECT_EQ(from_bytes.has_value(), c.bytes_ok) << c.input;
    if (!c.bytes_ok) {
      EXPECT_EQ(from_bytes.error().message, "invalid unicode code point") << c.input;
    }
    // Text input is not checked again, so even the malformed sequences go through.
    EXPECT_TRUE(read_json_text<Link>(c.input)) << c.input;
  }
  // The input ends in the middle of a character and of the string; the missing end is what gets
  // reported, not the incomplete character.
  auto cut = read_json_bytes<Link>("{\"url\":\"\xE2\x82");
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().message, "EOF while parsing a string");
}

// Runs are scanned many bytes at once: what ends one is found at every offset of a chunk.
TEST(JsonDocument, RunsEndWhereTheirFirstStopIs) {
  // Lengths 0 to 40 put the stop at each offset of a 16-byte and of an 8-byte chunk, in later
  // chunks, and in the short tail that is looked at byte by byte.
  for (std::size_t n = 0; n <= 40; ++n) {
    const std::string plain(n, 'a');
    const std::string spaces(n, ' ');
    auto spaced =
        parse_json_value(spaces + "[" + std::string(n, '\t') + "\"" + plain + "\"\r\n" + spaces + "]" + spaces);
    ASSERT_TRUE(spaced) << n << ": " << spaced.error().text();
    EXPECT_EQ(*spaced->as_array()->at(0).as_string(), plain) << n;
    auto vertical_tab = parse_json_value(spaces + "\v1");
    ASSERT_FALSE(vertical_tab) << n;
    // n spaces come first, so the vertical tab is byte n + 1.
    EXPECT_EQ(vertical_tab.error().column, n + 1) << n;

    // The plain text after the escape checks that scanning resumes properly from an unaligned
    // place.
    auto escaped = parse_json_value("\"" + plain + "\\n" + plain + "\"");
    ASSERT_TRUE(escaped) << n << ": " << escaped.error().text();
    EXPECT_EQ(*escaped->as_string(), plain + "\n" + plain) << n;
    // 0x1F is the highest control character, right below the space, so it tests the edge of that
    // comparison.
    auto control = parse_json_value("\"" + plain + "\x1F" + plain + "\"");
    ASSERT_FALSE(control) << n;
    EXPECT_EQ(control.error().column, n + 2) << n;
    auto early_quote = parse_json_value("\"" + plain + "\"" + plain + "\"");
    ASSERT_FALSE(early_quote) << n;
    // The opening quote, n letters and the closing quote take n + 2 bytes; the next byte is the
    // first trailing one.
    EXPECT_EQ(early_quote.error().column, n + 3) << n;

    // A valid two-byte character interrupts the ASCII run, and the text on both sides of it must
    // come through whole.
    auto accented = read_json_bytes<Link>("{\"url\":\"" + plain + "\xC3\xA9" + plain + "\"}");
    ASSERT_TRUE(accented) << n << ": " << accented.error().text();
    EXPECT_EQ(accented->url, plain + "\xC3\xA9" + plain) << n;
    auto invalid = read_json_bytes<Link>("{\"url\":\"" + plain + "\xFF" + plain + "\"}");
    ASSERT_FALSE(invalid) << n;
    // {"url":" takes eight bytes and the letters n more, so the bad byte is at 9 + n.
    EXPECT_EQ(invalid.error().column, 9 + n) << n;
  }
}

// Link has no `x`, so its value is dropped, yet its syntax is held to the same rules, messages and
// positions as a kept one.
TEST(JsonDocument, SkippedValuesMustBeWellFormed) {
  const SyntaxCase cases[] = {
      {R"({"x":[1,],"url":"a"})", "trailing comma", 1, 9}, {R"({"x":{"a" 1},"url":"a"})", "expected `:`", 1, 11},
      {R"({"x":tru,"url":"a"})", "expected ident", 1, 9},  {R"({"x":"\q","url":"a"})", "invalid escape", 1, 8},
      {R"({"x":01,"url":"a"})", "invalid number", 1, 7},
  };
  for (const auto& c : cases) {
    auto read = read_json_text<Link>(c.input);
    ASSERT_FALSE(read) << c.input;
    EXPECT_EQ(read.error(), (JsonError{std::string(c.message), c.line, c.column})) << c.input;
  }
  // Only scanned: a lone surrogate escape and a huge exponent pass when dropped.
  EXPECT_TRUE(read_json_text<Link>(R"({"x":"\uD800","y":1e999,"url":"a"})"));
  // The same lone surrogate is refused in `url`, where the escape has to become text.
  EXPECT_FALSE(read_json_text<Link>(R"({"url":"\uD800"})"));
  // The record's own object is one level and the skipped arrays add 127, so skipped nesting counts
  // towards the limit too.
  auto deep = read_json_text<Link>("{\"x\":" + nested(127, '[', ']') + ",\"url\":\"a\"}");
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().message, "recursion limit exceeded");
}

}  // namespace
}  // namespace quelt::core
