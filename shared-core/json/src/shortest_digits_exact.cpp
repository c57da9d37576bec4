// Shortest round-trip digits of a double: the free-format digit generation of Steele & White
// and Burger & Dybvig over exact big integers. It stops at the first digit string that lies
// strictly (or, for an even significand, inclusively) within the interval of texts that read
// back to the value, choosing the nearer last digit.

#include "shortest_digits.hpp"

#include "bignum.hpp"
#include "double_bits.hpp"

#include <bit>
#include <cmath>
#include <cstdint>

namespace quelt::core::json_detail {

Digits exact_shortest_digits(double value) {
  const auto bits = json_detail::bits_of(value);
  const auto biased = static_cast<int>((bits >> 52) & 0x7ff);
  std::uint64_t significand = bits & ((std::uint64_t{1} << 52) - 1);
  int exponent = 0;
  if (biased == 0) {
    exponent = -1074;
  } else {
    significand |= std::uint64_t{1} << 52;
    exponent = biased - 1075;
  }
  // value = significand * 2^exponent. r / s is the value, m_plus / s and m_minus / s the
  // distances to the midpoints with its neighbours, all doubled to stay integral.
  const bool lower_closer = significand == (std::uint64_t{1} << 52) && biased > 1;
  Bignum r(significand);
  Bignum s(1);
  Bignum m_plus(1);
  Bignum m_minus(1);
  if (exponent >= 0) {
    r.shift_left(static_cast<unsigned>(exponent) + (lower_closer ? 2 : 1));
    s.shift_left(lower_closer ? 2 : 1);
    m_plus.shift_left(static_cast<unsigned>(exponent) + (lower_closer ? 1 : 0));
    m_minus.shift_left(static_cast<unsigned>(exponent));
  } else {
    r.shift_left(lower_closer ? 2 : 1);
    s.shift_left(static_cast<unsigned>(-exponent) + (lower_closer ? 2 : 1));
    m_plus.shift_left(lower_closer ? 1 : 0);
  }
  // Estimate the decimal exponent from the binary one; it may come out too small, never too large.
  const int length = 64 - std::countl_zero(significand);
  int k = static_cast<int>(std::ceil((exponent + length - 1) * 0.30102999566398114 - 1e-10));
  if (k >= 0) {
    s.multiply_pow10(static_cast<unsigned>(k));
  } else {
    r.multiply_pow10(static_cast<unsigned>(-k));
    m_plus.multiply_pow10(static_cast<unsigned>(-k));
    m_minus.multiply_pow10(static_cast<unsigned>(-k));
  }
  const bool even = (significand & 1) == 0;
  for (int high = compare_sum(r, m_plus, s); even ? high >= 0 : high > 0; high = compare_sum(r, m_plus, s)) {
    s.multiply(10);
    ++k;
  }
  Digits digits;
  digits.point = k;
  for (;;) {
    r.multiply(10);
    m_plus.multiply(10);
    m_minus.multiply(10);
    int digit = 0;
    while (compare(r, s) >= 0) {
      r.subtract(s);
      ++digit;
    }
    const int low_cmp = compare(r, m_minus);
    const int high_cmp = compare_sum(r, m_plus, s);
    const bool low_done = even ? low_cmp <= 0 : low_cmp < 0;
    const bool high_done = even ? high_cmp >= 0 : high_cmp > 0;
    if (low_done || high_done) {
      if (high_done && !low_done) {
        ++digit;
      } else if (high_done && low_done) {
        // Both last digits read back: take the nearer, the even one on a tie.
        Bignum twice = r;
        twice.shift_left(1);
        const int nearer = compare(twice, s);
        if (nearer > 0 || (nearer == 0 && digit % 2 == 1)) ++digit;
      }
      digits.text[digits.count++] = static_cast<char>('0' + digit);
      return digits;
    }
    digits.text[digits.count++] = static_cast<char>('0' + digit);
  }
}

}  // namespace quelt::core::json_detail
