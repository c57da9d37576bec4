#pragma once

// A fixed-capacity unsigned big integer: just what the exact shortest digits of a double need.
// The capacity covers every value that generation forms; growing past it is a programming
// fault and aborts.

#include <cstdint>

namespace quelt::core::json_detail {

class Bignum {
 public:
  // 4224 bits: far more than the smallest double scaled to its digits, with room to shift.
  static constexpr int capacity = 132;

  Bignum() = default;
  explicit Bignum(std::uint64_t value) { assign(value); }

  void assign(std::uint64_t value);
  void multiply(std::uint32_t factor);
  void multiply_pow10(unsigned exponent);
  void shift_left(unsigned bits);
  void add(const Bignum& other);
  void subtract(const Bignum& other);  // requires *this >= other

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
