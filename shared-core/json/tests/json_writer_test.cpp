// The compact writer: escaping, the member writers and generic values.

#include <quelt/json/json_value.hpp>
#include <quelt/json/json_writer.hpp>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelt::core {
namespace {

// Each case is checked in both directions, since output can parse back correctly and still carry
// an escape that was not needed.
TEST(JsonWriter, EscapesOnlyWhatJsonRequires) {
  struct Case {
    std::string_view text;
    std::string_view written;
  };
  // The text starting with a NUL byte needs its length of 3 given, as a plain literal would end at
  // that NUL and test an empty text. The slash, 0x7f and the multi-byte characters must come out
  // unchanged.
  const Case cases[] = {
      {"", R"("")"},
      {"plain", R"("plain")"},
      {"\"", R"("\"")"},
      {"\\", R"("\\")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string_view("\0\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\x0b\x1a", R"("\u000b\u001a")"},
      {"/\x7f", "\"/\x7f\""},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},
      {"a\"b\\c\nd", R"("a\"b\\c\nd")"},
  };
  for (const auto& c : cases) {
    std::string out;
    write_json_string(out, c.text);
    EXPECT_EQ(out, c.written);
    // What is written reads back to the same text.
    auto read = parse_json_value(out);
    // Stops the test on a failed parse, because the next line dereferences the result.
    ASSERT_TRUE(read) << out;
    EXPECT_EQ(*read->as_string(), c.text);
  }
}

// A byte as JSON writes it inside a text.
std::string escaped(unsigned char c) {
  switch (c) {
    case '"': return "\\\"";
    case '\\': return "\\\\";
    case '\b': return "\\b";
    case '\t': return "\\t";
    case '\n': return "\\n";
    case '\f': return "\\f";
    case '\r': return "\\r";
    default: break;
  }
  // The unsigned type matters here: bytes from 0x80 up compare as large values and pass through as
  // they are, where a signed char would be negative and be taken for a control character.
  if (c >= 0x20) return std::string(1, static_cast<char>(c));
  char code[8];
  std::snprintf(code, sizeof code, "\\u%04x", c);
  return code;
}

// The escaping scans eight bytes at a time: every byte at every place of short and long texts
// (clean runs before and after it) is written as JSON requires.
TEST(JsonWriter, EscapesAnyByteAnywhereInAText) {
  // Sizes 1, 9 and 17 leave one byte over after whole groups of eight, and 80 leaves none.
  // Together they give 107 positions, each tried with 256 byte values.
  for (const std::size_t size : {std::size_t{1}, std::size_t{9}, std::size_t{17}, std::size_t{80}}) {
    for (std::size_t at = 0; at < size; ++at) {
      // Counts in an int, since an unsigned char wraps from 255 to 0 and the loop would not end.
      for (int byte = 0; byte < 256; ++byte) {
        const auto c = static_cast<unsigned char>(byte);
        std::string text(size, 'a');
        text[at] = static_cast<char>(c);
        // The leading "x" must survive, which shows that the writer appends to the string and does
        // not replace it.
        std::string out = "x";
        write_json_string(out, text);
        const std::string expected = "x\"" + std::string(at, 'a') + escaped(c) + std::string(size - at - 1, 'a') + "\"";
        // Stops at the first mismatch, so that one broken byte does not report thousands of
        // failures.
        ASSERT_EQ(out, expected) << "size " << size << ", byte " << byte << " at " << at;
      }
    }
  }
  // The loop above puts one special byte among letters. This text has four escapes in a row and
  // one as its last byte.
  std::string out;
  write_json_string(out, "\"\"\n\x01 ok \\");
  EXPECT_EQ(out, R"("\"\"\n\u0001 ok \\")");
}

// The writer fills a buffer of a few kilobytes and appends it whenever it is full: texts longer
// than the buffer, escapes on its edges and documents many times its size are written whole.
TEST(JsonWriter, TextsAndDocumentsLargerThanTheWriteBuffer) {
  std::string every_hundredth_quoted(10000, 'q');
  for (std::size_t i = 0; i < every_hundredth_quoted.size(); i += 100) every_hundredth_quoted[i] = '"';
  // In the second text the opening quote and 4095 letters make 4096 bytes before the two-byte
  // escape. The text of 3000 control bytes grows sixfold, to 18000 bytes between its quotes.
  const std::string texts[] = {
      std::string(5000, 'a'),    std::string(4095, 'a') + "\n", "\n" + std::string(9000, 'b'),
      std::string(3000, '\x01'), every_hundredth_quoted,
  };
  for (const std::string& text : texts) {
    std::string expected = "x\"";
    for (char c : text) expected += escaped(static_cast<unsigned char>(c));
    expected += '"';
    std::string out = "x";
    write_json_string(out, text);
    ASSERT_EQ(out, expected) << "a text of " << text.size() << " bytes";
  }

  // Values of every kind and many lengths, so that some straddle each end of the buffer; the
  // document must read as its values written one by one.
  JsonValue::Array values;
  // Built with one short write per value, so this checks that the long write agrees with the short
  // ones, not that each value is right in itself.
  std::string expected = "x[";
  for (int i = 0; i < 3000; ++i) {
    JsonValue value;
    switch (i % 5) {
      case 0:
        // Lengths run from 0 to 65 in steps of five. An even i gives tabs, which double when
        // written: i = 80 gives 10 tabs and 20 characters between the quotes.
        value = JsonValue(std::string(static_cast<std::size_t>(i % 70), static_cast<char>(i % 2 ? 'v' : '\t')));
        break;
      case 1: value = JsonValue(std::int64_t{-7919} * i); break;
      case 2: value = JsonValue(i * 0.1); break;
      // The remainder keeps the shift below 64, beyond which it is undefined. i = 3 gives
      // {"k3":8}, and i = 63 sets the top bit.
      case 3: value = JsonValue::object({{"k" + std::to_string(i), JsonValue(std::uint64_t{1} << (i % 64))}}); break;
      default: value = JsonValue(i % 2 == 0); break;
    }
    if (i > 0) expected += ',';
    // Must come before the push_back, which moves the value away.
    write_json_value(expected, value);
    values.push_back(std::move(value));
  }
  expected += ']';
  std::string out = "x";
  write_json_value(out, JsonValue(std::move(values)));
  EXPECT_EQ(out, expected);
}

// Digits are written from a buffer: every length of number, both signs, the extremes.
TEST(JsonWriter, IntegersOfEveryLength) {
  std::uint64_t power = 1;
  for (int digits = 1; digits <= 20; ++digits) {
    // The numbers around each change of length: for three digits 99, 100, 101 and 900. In the last
    // round power * 9 wraps modulo 2^64 to 16213023705161793536, still a valid 20-digit input.
    for (const std::uint64_t number : {power - 1, power, power + 1, power * 9}) {
      std::string out;
      write_json_unsigned(out, number);
      EXPECT_EQ(out, std::to_string(number));
      // Larger numbers do not fit the signed type. Negating one that does fit cannot overflow, and
      // the one negative value this leaves out, the minimum, is written after the loop.
      if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        const auto negative = -static_cast<std::int64_t>(number);
        std::string signed_out = "[";
        write_json_integer(signed_out, negative);
        EXPECT_EQ(signed_out, "[" + std::to_string(negative));
      }
    }
    // 10^19 is the largest power of ten that 64 bits hold, so the last round does not multiply
    // again.
    if (digits < 20) power *= 10;
  }
  std::string out;
  write_json_unsigned(out, std::numeric_limits<std::uint64_t>::max());
  write_json_integer(out, std::numeric_limits<std::int64_t>::min());
  write_json_integer(out, std::numeric_limits<std::int64_t>::max());
  // The writers add no separator, so the three numbers run together.
  EXPECT_EQ(out, "18446744073709551615-92233720368547758089223372036854775807");
}

TEST(JsonWriter, MemberWritersBuildACompactObject) {
  std::string out;
  JsonObjectWriter object = begin_json_object(out);
  write_string_field(object, "id", "a\"1");
  // A missing value is written as null, while the present but empty text on the next line is
  // written as "".
  write_optional_string_field(object, "thumb", std::nullopt);
  write_optional_string_field(object, "author", std::string());
  write_bool_field(object, "deleted", false);
  write_number_field(object, "size", std::numeric_limits<std::int64_t>::min());
  // Writes the key alone; the value then goes straight to the same string the object writer was
  // begun on.
  write_field_key(object, "tags");
  const std::vector<std::string> tags = {"x", "y"};
  write_json_string_list(out, tags);
  // The object writer has no closing call here, so the caller adds the brace itself.
  write_json_bytes(out, "}");
  EXPECT_EQ(out,
            R"({"id":"a\"1","thumb":null,"author":"","deleted":false,"size":-9223372036854775808,"tags":["x","y"]})");

  std::string empty;
  JsonObjectWriter nothing = begin_json_object(empty);
  EXPECT_FALSE(nothing.has_member);
  write_json_bytes(empty, "}");
  EXPECT_EQ(empty, "{}");
}

TEST(JsonWriter, ValuesByType) {
  std::string out;
  write_json(out, std::optional<std::int32_t>(-5));
  write_json(out, std::optional<std::int32_t>());
  // A vector of bytes is written as an array of numbers, not as a text.
  write_json(out, std::optional<std::vector<std::uint8_t>>(std::vector<std::uint8_t>{0, 17, 255}));
  write_json(out, std::vector<std::uint8_t>{});
  // The last field counts nanoseconds: 120000000 is written as .120.
  write_json(out, std::optional<Timestamp>(Timestamp{2024, 1, 5, 10, 0, 0, 120000000}));
  // The map sorts its keys, so "a" comes first, and keys are escaped just as texts are.
  write_json(out, std::map<std::string, std::int64_t>{{"b\n", 2}, {"a", 1}});
  write_json(out, std::map<std::string, std::int64_t>{});
  write_json(out, std::numeric_limits<std::uint64_t>::max());
  write_json(out, true);
  EXPECT_EQ(out, R"(-5null[0,17,255][]"2024-01-05T10:00:00.120Z"{"a":1,"b\n":2}{}18446744073709551615true)");
}

TEST(JsonWriter, PairsAsArraysOfTheirTwoValues) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    Pairs pairs;
    std::string_view written;
  };
  // Order and repeated names are kept, which an object keyed by name could not do: "x-q" appears
  // twice.
  const Case cases[] = {
      {{}, "[]"},
      {{{"set-cookie", "a=1"}}, R"([["set-cookie","a=1"]])"},
      {{{"x-q", "\"q\""}, {"", ""}, {"x-q", "\t\n"}}, R"([["x-q","\"q\""],["",""],["x-q","\t\n"]])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    std::string out;
    write_json(out, c.pairs);
    EXPECT_EQ(out, c.written);
  }
  std::string mixed;
  write_json(mixed, std::pair<std::string, std::optional<std::int64_t>>{"n", std::nullopt});
  write_json(mixed, std::pair<std::int64_t, bool>{-3, true});
  EXPECT_EQ(mixed, R"(["n",null][-3,true])");
}

TEST(JsonWriter, ValuesInKeyOrderWithShortestFloats) {
  struct Case {
    JsonValue value;
    std::string_view written;
  };
  // A double keeps a fraction or an exponent, so 1.0 does not turn into the integer 1. The switch
  // to an exponent is pinned between 1e15 and 1e16. Infinity and NaN become null, as JSON has no
  // notation for them.
  const Case cases[] = {
      {JsonValue(), "null"},
      {JsonValue(true), "true"},
      {JsonValue(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
      {JsonValue(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
      {JsonValue(std::int64_t{42}), "42"},
      {JsonValue(1.0), "1.0"},
      {JsonValue(-0.0), "-0.0"},
      {JsonValue(0.1), "0.1"},
      {JsonValue(1.5e-7), "1.5e-7"},
      {JsonValue(0.00001), "0.00001"},
      {JsonValue(1e300), "1e300"},
      {JsonValue(1e16), "1e16"},
      {JsonValue(1e15), "1000000000000000.0"},
      {JsonValue(123456.789), "123456.789"},
      {JsonValue(std::numeric_limits<double>::infinity()), "null"},
      {JsonValue(std::numeric_limits<double>::quiet_NaN()), "null"},
      {JsonValue(JsonValue::Array{}), "[]"},
      {JsonValue(JsonValue::Array{JsonValue(), JsonValue(std::string("\n"))}), R"([null,"\n"])"},
      {JsonValue::object({}), "{}"},
      {JsonValue::object({{"b", JsonValue(false)}, {"a", JsonValue(JsonValue::Array{})}}), R"({"a":[],"b":false})"},
  };
  for (const auto& c : cases) {
    std::string out;
    write_json_value(out, c.value);
    EXPECT_EQ(out, c.written);
  }
}

TEST(JsonWriter, ParsedDocumentsWriteBackStably) {
  // 18446744073709551616 is one more than the largest unsigned 64-bit integer, and the last text
  // is one character spelled as a surrogate pair.
  const std::string_view documents[] = {
      R"( { "z" : [ 1 , -2 , 3.25e2 , "\u0041\t" ] , "a" : { "y" : null , "x" : true } } )",
      R"([1e-7,18446744073709551616,-0.0,0.30000000000000004,"\ud83d\ude00"])",
  };
  for (std::string_view document : documents) {
    auto first = parse_json_value(document);
    ASSERT_TRUE(first) << first.error().text();
    std::string once;
    write_json_value(once, *first);
    auto second = parse_json_value(once);
    ASSERT_TRUE(second) << once;
    EXPECT_EQ(*second, *first);
    std::string twice;
    write_json_value(twice, *second);
    // Compared with the first output and not with the document, whose spaces, key order and number
    // forms may differ from what is written.
    EXPECT_EQ(twice, once);
  }
}

}  // namespace
}  // namespace quelt::core
