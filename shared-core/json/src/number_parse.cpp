// Correctly rounded decimal -> double. Short significands with small exponents are exact in
// double arithmetic; every other value is divided out exactly over big integers and rounded
// once, half to even.

#include "bignum.hpp"

#include <quelt/json/json_number.hpp>

#include <bit>
#include <cmath>
#include <cstdint>

namespace quelt::core {

namespace {

using json_detail::Bignum;

// Beyond this many significant digits only whether more non-zero digits follow matters: no
// midpoint between two doubles needs more than 767 to be told apart.
constexpr std::size_t max_digits = 800;

// value = bits * 2^exponent, and a little more when `sticky`. Rounds once to a double, with
// subnormals; none on overflow.
std::optional<double> round_to_double(std::uint64_t bits, int exponent, bool sticky) {
  if (bits == 0) return 0.0;
  const int length = 64 - std::countl_zero(bits);
  const int leading = length - 1 + exponent;  // binary exponent of the leading bit
  if (leading > 1023) return std::nullopt;
  // Bits kept: 53 for a normal double, fewer for a subnormal.
  const int keep = leading >= -1022 ? 53 : 53 - (-1022 - leading);
  const int drop = length - keep;
  std::uint64_t kept = bits;
  if (drop > 0) {
    if (drop > 64) return 0.0;
    const std::uint64_t dropped = drop == 64 ? bits : bits & ((std::uint64_t{1} << drop) - 1);
    kept = drop == 64 ? 0 : bits >> drop;
    const std::uint64_t half = std::uint64_t{1} << (drop - 1);
    if (dropped > half || (dropped == half && (sticky || (kept & 1) != 0))) ++kept;
    exponent += drop;
  } else {
    kept <<= -drop;
    exponent += drop;
  }
  const double value = std::ldexp(static_cast<double>(kept), exponent);
  if (std::isinf(value)) return std::nullopt;
  return value;
}

constexpr double exact_powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

}  // namespace

std::optional<double> decimal_to_double(std::string_view digits, std::int64_t exponent, bool negative) {
  const auto sign = [negative](double value) { return negative ? -value : value; };
  while (!digits.empty() && digits.front() == '0') digits.remove_prefix(1);
  while (!digits.empty() && digits.back() == '0') {
    digits.remove_suffix(1);
    ++exponent;
  }
  if (digits.empty()) return sign(0.0);
  // Quick bounds: the value lies in [10^(n+e-1), 10^(n+e)).
  const auto magnitude = static_cast<std::int64_t>(digits.size()) + exponent;
  if (magnitude > 310) return std::nullopt;
  if (magnitude < -330) return sign(0.0);

  if (digits.size() <= 15 && exponent >= -22 && exponent <= 22) {
    std::uint64_t significand = 0;
    for (const char c : digits) significand = significand * 10 + static_cast<std::uint64_t>(c - '0');
    auto value = static_cast<double>(significand);  // exact below 2^53
    if (exponent >= 0) {
      value *= exact_powers[exponent];
    } else {
      value /= exact_powers[-exponent];
    }
    return sign(value);
  }

  bool sticky = false;
  if (digits.size() > max_digits) {
    exponent += static_cast<std::int64_t>(digits.size() - max_digits);
    digits = digits.substr(0, max_digits);
    sticky = true;  // trailing zeros are gone, so what was cut held a non-zero digit
  }
  Bignum numerator;
  for (std::size_t i = 0; i < digits.size(); i += 9) {
    std::uint32_t chunk = 0;
    std::uint32_t scale = 1;
    for (std::size_t j = i; j < digits.size() && j < i + 9; ++j) {
      chunk = chunk * 10 + static_cast<std::uint32_t>(digits[j] - '0');
      scale *= 10;
    }
    numerator.multiply(scale);
    numerator.add_small(chunk);
  }
  if (exponent >= 0) {
    numerator.multiply_pow10(static_cast<unsigned>(exponent));
    bool rest = false;
    const std::uint64_t top = numerator.top_bits(rest);
    const int below = numerator.bit_length() > 64 ? numerator.bit_length() - 64 : 0;
    auto value = round_to_double(top, below, sticky || rest);
    if (!value) return std::nullopt;
    return sign(*value);
  }
  // numerator / 10^-exponent: scale so that the quotient has 63 or 64 bits, then divide.
  Bignum denominator(1);
  denominator.multiply_pow10(static_cast<unsigned>(-exponent));
  const int shift = 63 + denominator.bit_length() - numerator.bit_length();
  if (shift > 0) {
    numerator.shift_left(static_cast<unsigned>(shift));
  } else {
    denominator.shift_left(static_cast<unsigned>(-shift));
  }
  denominator.shift_left(63);
  std::uint64_t quotient = 0;
  for (int bit = 63; bit >= 0; --bit) {
    if (compare(numerator, denominator) >= 0) {
      numerator.subtract(denominator);
      quotient |= std::uint64_t{1} << bit;
    }
    denominator.shift_right_one();
  }
  auto value = round_to_double(quotient, -shift, sticky || !numerator.is_zero());
  if (!value) return std::nullopt;
  return sign(*value);
}

}  // namespace quelt::core
