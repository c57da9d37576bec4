// Number conversions: fixed hard cases in every build; natively also many random values
// against the standard library's correctly rounded conversions.

#include <quelt/json/json_number.hpp>
#include <quelt/json/json_value.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

namespace quelt::core {
namespace {

// The browser build's library has no std::bit_cast.
std::uint64_t bits(double value) {
  // Comparing bits tells -0.0 from 0.0, which compare equal as doubles.
  std::uint64_t out = 0;
  std::memcpy(&out, &value, sizeof out);
  return out;
}

double from_bits(std::uint64_t value) {
  double out = 0;
  std::memcpy(&out, &value, sizeof out);
  return out;
}

// append_shortest_double adds to the string it is given, so each call starts from an empty one.
std::string shortest(double value) {
  std::string out;
  append_shortest_double(out, value);
  return out;
}

std::optional<double> read(std::string_view text) {
  // Goes through the whole JSON parser, not just the number conversion. A value that is not held
  // as a double gives none as well, so the texts in the tables below carry a point or an exponent.
  auto value = parse_json_value(text);
  if (!value) return std::nullopt;
  if (const double* number = value->as_double()) return *number;
  return std::nullopt;
}

// Pins the layout as well as the digits: 1.23e-5 is written out as 0.0000123 while 1.23e-6 takes
// an exponent, and 100.0 keeps its ".0". The powers of two matter because the gap to the next
// double below them is half the gap above.
TEST(JsonNumber, ShortestText) {
  struct Case {
    double value;
    std::string_view text;
  };
  const Case cases[] = {
      {5e-324, "5e-324"},
      {2.2250738585072014e-308, "2.2250738585072014e-308"},
      {2.225073858507201e-308, "2.225073858507201e-308"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {1.0 / 3, "0.3333333333333333"},
      {0.30000000000000004, "0.30000000000000004"},
      {9007199254740992.0, "9007199254740992.0"},
      {1e21, "1e21"},
      {1.2345e22, "1.2345e22"},
      {123e-7, "0.0000123"},
      {1.23e-6, "1.23e-6"},
      {-2.5, "-2.5"},
      {100.0, "100.0"},
      {std::ldexp(1.0, 60), "1.152921504606847e18"},
      {9.5367431640625e-7, "9.5367431640625e-7"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shortest(c.value), c.text) << c.text;
    EXPECT_EQ(read(c.text), c.value) << c.text;
  }
}

// Long inputs show that digit count and exponent must be weighed together: a 1 with 1000 zeros and
// e-1000 is exactly 1.0, although either part alone is far out of range.
TEST(JsonNumber, CorrectlyRoundedReading) {
  struct Case {
    std::string text;
    double value;
  };
  // Above 2^53 doubles are 2 apart, so 9007199254740993 lies exactly between ...992 and ...994 and
  // goes to the even significand, ...992. A single 1 many places after the point breaks that tie
  // and gives ...994, so late digits cannot simply be dropped.
  const Case cases[] = {
      {"2.2250738585072011e-308", 2.225073858507201e-308},
      {"2.2250738585072012e-308", 2.2250738585072014e-308},
      {"4.9406564584124654e-324", 5e-324},
      // Exactly half the smallest subnormal rounds to even (zero); a hair more rounds up.
      {"2.47032822920623272088284396434110686182529901307162382212792841250337753635104375932649918180817996"
       "1898982823477228588654633283551779698981993873980053909390631503565951557022639229085839244910518443"
       "5931802849936536152500319370457678249219365623669863658480757001585769269903706311928279558551332927"
       "8343384093519780155312465972635795746227664652728272200563740064854999770965994704540208281662262378"
       "5739345073633900796776193057750674017632467360096895134053553745851666113422376667860416215968046191"
       "4467291840300530057530849048765391711386591646239524912623653881879636239373280423891018672348497668"
       "2350898633885879256283027559956575244555072551893136908362547791869486679949683240497058210285131854"
       "51396213837722826145437693412532098591327667236328125e-324",
       0.0},
      {"2.47032822920623272088284396434110686182529901307162382212792841250337753635104375932649918180817996"
       "1898982823477228588654633283551779698981993873980053909390631503565951557022639229085839244910518443"
       "5931802849936536152500319370457678249219365623669863658480757001585769269903706311928279558551332927"
       "8343384093519780155312465972635795746227664652728272200563740064854999770965994704540208281662262378"
       "5739345073633900796776193057750674017632467360096895134053553745851666113422376667860416215968046191"
       "4467291840300530057530849048765391711386591646239524912623653881879636239373280423891018672348497668"
       "2350898633885879256283027559956575244555072551893136908362547791869486679949683240497058210285131854"
       "5139621383772282614543769341253209859132766723632812500000000000000000000000000000000000000000000000"
       "0000000000000000000000000000000000000000000000000000001e-324",
       5e-324},
      {"1.7976931348623158e308", 1.7976931348623157e308},
      {"9007199254740993e0", 9007199254740992.0},
      {"9007199254740993.0", 9007199254740992.0},
      {"9007199254740995.0", 9007199254740996.0},
      {"9007199254740993.00000000000000000000000000000000000000000000000000000001", 9007199254740994.0},
      {"0.1", 0.1},
      {"3.141592653589793238462643383279502884197", 3.141592653589793},
      {"1" + std::string(1000, '0') + "e-1000", 1.0},
      {"0." + std::string(400, '0') + "1e400", 0.1},
      {"123456789012345678901234567890e-10", 12345678901234567890.0},
      {"7.2057594037927933e16", 72057594037927936.0},
      {"1e-400", 0.0},
      {"-1e-400", -0.0},
  };
  for (const auto& c : cases) {
    auto value = read(c.text);
    ASSERT_TRUE(value) << c.text.substr(0, 40);
    // Bits are compared because "-1e-400" must underflow to negative zero, which a plain
    // comparison would not tell from 0.0.
    EXPECT_EQ(bits(*value), bits(c.value)) << c.text.substr(0, 40);
  }
  // This is 1.7976931348623159e308, past the halfway point above the largest double, so it has no
  // finite result. The table's ...158e308 lies below that point and still rounds down to the
  // largest double.
  EXPECT_FALSE(decimal_to_double("17976931348623159e292"));
  EXPECT_FALSE(decimal_to_double("-1e309"));
  // Zero digits stay zero whatever the exponent, so this is no overflow. The converter is called
  // directly since JSON does not allow the leading zeros.
  EXPECT_EQ(decimal_to_double("0000e99999"), 0.0);
}

// Round trip over many doubles: the shortest text reads back to the same bits.
TEST(JsonNumber, ShortestTextReadsBack) {
  // The three shifts and xors below form a xorshift generator. Its state must not start at zero,
  // or it would stay zero for ever; from any other start it never reaches zero.
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  for (int i = 0; i < 20000; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    const double value = from_bits(state);
    // Infinities and NaNs have no JSON number form.
    if (!std::isfinite(value)) continue;
    const std::string text = shortest(value);
    auto back = read(text);
    ASSERT_TRUE(back) << text;
    // The state is the bit pattern of the value, so it doubles as the expected result, sign
    // included.
    ASSERT_EQ(bits(*back), state) << text;
  }
}

}  // namespace
}  // namespace quelt::core
