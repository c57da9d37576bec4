// Number conversions against the standard library's correctly rounded ones (native only:
// the browser build's library has no floating to_chars).

#include "shortest_digits.hpp"

#include <quelt/json/json_number.hpp>

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <tuple>

namespace quelt::core {
namespace {

// The significant digits and the exponent of the first one, of any decimal text.
std::pair<std::string, int> significant(std::string_view text) {
  // Returns the digits without zeros at either end, and a power such that the value is 0.DIGITS
  // times ten to that power. "0.0123" collects "00123" with the point after one digit; dropping
  // two zeros leaves "123" and power -1. Plain and exponent notation of one value thus give equal
  // pairs, so only digits and magnitude are compared. A minus sign is skipped and not reported.
  std::string digits;
  int exponent = 0;
  int point = -1;
  std::size_t i = 0;
  if (i < text.size() && text[i] == '-') ++i;
  for (; i < text.size() && text[i] != 'e'; ++i) {
    if (text[i] == '.') {
      point = static_cast<int>(digits.size());
      continue;
    }
    digits.push_back(text[i]);
  }
  if (point < 0) point = static_cast<int>(digits.size());
  if (i < text.size()) exponent = std::atoi(std::string(text.substr(i + 1)).c_str());
  // One digit has to stay, so a text of zeros ends as "0" rather than as an empty string.
  std::size_t lead = 0;
  while (lead + 1 < digits.size() && digits[lead] == '0') ++lead;
  point -= static_cast<int>(lead);
  digits.erase(0, lead);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  return {digits, point + exponent};
}

// Our text, and the browser build's digits generated exactly, against the standard library's.
TEST(JsonNumberOracle, ShortestDigitsMatchTheStandardLibrary) {
  // The fixed seed makes a failure repeatable, as the standard defines the exact sequence of this
  // engine.
  std::mt19937_64 random(20240105);
  for (int i = 0; i < 100000; ++i) {
    const std::uint64_t bits = random();
    const double value = std::bit_cast<double>(bits);
    // Random bits also form infinities and NaNs, which have no digits to compare.
    if (!std::isfinite(value) || value == 0) continue;
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific).ptr;
    // to_chars writes no terminator, so the length has to come from the end pointer.
    const std::string_view theirs(text, static_cast<std::size_t>(end - text));
    std::string ours;
    append_shortest_double(ours, value);
    ASSERT_EQ(significant(ours), significant(theirs)) << ours << " vs " << theirs;
    // The digits are generated from the magnitude alone; that suffices because significant()
    // ignores the sign on both sides.
    const json_detail::Digits exact = json_detail::exact_shortest_digits(std::fabs(value));
    const std::string exact_text =
        "0." + std::string(exact.text, static_cast<std::size_t>(exact.count)) + "e" + std::to_string(exact.point);
    ASSERT_EQ(significant(exact_text), significant(theirs)) << exact_text << " vs " << theirs;
  }
}

TEST(JsonNumberOracle, ReadingMatchesStrtod) {
  std::mt19937_64 random(7);
  std::uniform_int_distribution<int> length(1, 30);
  // With 1 to 30 digits in front, this range reaches past both ends of double: some texts
  // underflow to zero and others overflow.
  std::uniform_int_distribution<int> exponent(-360, 330);
  std::uniform_int_distribution<int> digit(0, 9);
  for (int i = 0; i < 100000; ++i) {
    std::string digits;
    const int count = length(random);
    for (int j = 0; j < count; ++j) digits.push_back(static_cast<char>('0' + digit(random)));
    const int power = exponent(random);
    const std::string text = digits + "e" + std::to_string(power);
    const double expected = std::strtod(text.c_str(), nullptr);
    auto ours = decimal_to_double(text);
    // strtod reports overflow as infinity, whereas decimal_to_double has to return no value at
    // all.
    if (std::isinf(expected)) {
      ASSERT_FALSE(ours) << text;
      continue;
    }
    ASSERT_TRUE(ours) << text;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(*ours), std::bit_cast<std::uint64_t>(expected)) << text;
  }
}

// Splits scientific text "d.ddddde±x" into its digits and the power of their last digit.
std::pair<std::string, int> split_scientific(std::string_view text) {
  // Moves the point behind the last digit: "1.25e3" becomes "125" and 3 - 2 = 1, since 125e1 is
  // the same number. The text must be unsigned, with one digit, a point and an exponent, because
  // the positions are fixed.
  const auto e = text.find('e');
  std::string digits = std::string(text.substr(0, 1)) + std::string(text.substr(2, e - 2));
  const int power = std::atoi(std::string(text.substr(e + 1)).c_str()) - static_cast<int>(digits.size() - 1);
  return {digits, power};
}

TEST(JsonNumberOracle, SeventeenDigitsAndExactMidpoints) {
  static_assert(std::numeric_limits<long double>::digits >= 64, "midpoints of doubles need a wider type");
  std::mt19937_64 random(11);
  static char text[1200];
  for (int i = 0; i < 20000; ++i) {
    // The mask clears the sign and the lowest exponent bit, so the exponent field is never all
    // ones and the value is finite and not negative.
    const double value = std::bit_cast<double>(random() & 0x7FEFFFFFFFFFFFFFu);
    // Sixteen digits after the point make 17 significant ones, enough to identify any double.
    auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, 16).ptr;
    auto [digits, power] = split_scientific(std::string_view(text, static_cast<std::size_t>(end - text)));
    const std::string digits_text = digits + "e" + std::to_string(power);
    ASSERT_EQ(decimal_to_double(digits_text), value) << digits_text;

    // The exact midpoint to the next double up: a tie, which rounds to the even neighbour.
    const double next = std::nextafter(value, INFINITY);
    // The midpoint needs one significant bit more than a double has, 54 in all, so it is exact in
    // a 64-bit significand.
    const long double midpoint = (static_cast<long double>(value) + static_cast<long double>(next)) / 2;
    // 1100 places hold the whole decimal expansion, so the text is the tie itself and not a
    // rounded neighbour. One byte is held back for the terminator that strtod needs.
    end = std::to_chars(text, text + sizeof text - 1, midpoint, std::chars_format::scientific, 1100).ptr;
    *end = '\0';
    std::tie(digits, power) = split_scientific(std::string_view(text, static_cast<std::size_t>(end - text)));
    const double expected = std::strtod(text, nullptr);
    // An even last bit keeps the lower value and an odd one moves up. This checks strtod first,
    // before its result serves as the expectation below.
    ASSERT_EQ(expected, (std::bit_cast<std::uint64_t>(value) & 1) == 0 ? value : next);
    ASSERT_EQ(decimal_to_double(digits + "e" + std::to_string(power)), expected) << text;
  }
}

}  // namespace
}  // namespace quelt::core
