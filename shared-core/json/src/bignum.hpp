#pragma once

// A fixed-capacity unsigned big integer: just what exact decimal <-> binary conversion of
// doubles needs. The capacity covers every value those conversions form (they bound their
// inputs first); growing past it is a programming fault and aborts.

#include <cstdint>

namespace quelt::core::json_detail {

class Bignum {
 public:
  // 4224 bits: 800 significant digits scaled by the smallest double, with room to shift.
  static constexpr int capacity = 132;

  Bignum() = default;
  explicit Bignum(std::uint64_t value) { assign(value); }

  void assign(std::uint64_t value);
  void multiply(std::uint32_t factor);
  void add_small(std::uint32_t addend);
  void multiply_pow10(unsigned exponent);
  void shift_left(unsigned bits);
  void shift_right_one();
  void add(const Bignum& other);
  void subtract(const Bignum& other);  // requires *this >= other

  bool is_zero() const { return size_ == 0; }
  int bit_length() const;
  // The 64 bits from the top, and whether any bit below them is set.
  std::uint64_t top_bits(bool& rest_nonzero) const;

  friend int compare(const Bignum& a, const Bignum& b);
  // compare(a + b, c) without forming the sum.
  friend int compare_sum(const Bignum& a, const Bignum& b, const Bignum& c);

 private:
  void grow_to(int size);
  void trim();

  std::uint32_t limbs_[capacity] = {};  // least significant first
  int size_ = 0;
};

}  // namespace quelt::core::json_detail
