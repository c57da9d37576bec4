/*
 * Does exact unsigned arithmetic on a number held as 32-bit limbs in a fixed array. Operations
 * work in place: they widen the number with grow_to, carry through 64-bit intermediates, and trim
 * zero limbs off the top where these can arise. Comparison relies on that trimming, because it
 * decides by limb count first.
 */
#include "bignum.hpp"

#include <cstdlib>

namespace quelt::core::json_detail {

void Bignum::grow_to(int size) {
  if (size > capacity) std::abort();
  // Limbs past size_ may hold leftovers of a larger earlier value. shift_left ORs into the new top
  // limb, so it must start at zero.
  for (int i = size_; i < size; ++i) limbs_[i] = 0;
  if (size > size_) size_ = size;
}

void Bignum::trim() {
  while (size_ > 0 && limbs_[size_ - 1] == 0) --size_;
}

void Bignum::assign(std::uint64_t value) {
  size_ = 0;
  grow_to(2);
  limbs_[0] = static_cast<std::uint32_t>(value);
  limbs_[1] = static_cast<std::uint32_t>(value >> 32);
  trim();
}

void Bignum::multiply(std::uint32_t factor) {
  std::uint64_t carry = 0;
  for (int i = 0; i < size_; ++i) {
    // Cannot overflow: (2^32-1)^2 plus a carry below 2^32 stays under 2^64.
    const std::uint64_t product = std::uint64_t{limbs_[i]} * factor + carry;
    limbs_[i] = static_cast<std::uint32_t>(product);
    carry = product >> 32;
  }
  if (carry != 0) {
    grow_to(size_ + 1);
    limbs_[size_ - 1] = static_cast<std::uint32_t>(carry);
  }
}

void Bignum::multiply_pow10(unsigned exponent) {
  // 10^9 is the largest power of ten that fits a limb; exponent 20 takes two such steps, then 100.
  for (; exponent >= 9; exponent -= 9) multiply(1000000000u);
  static constexpr std::uint32_t small[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
  if (exponent > 0) multiply(small[exponent]);
}

void Bignum::shift_left(unsigned bits) {
  if (size_ == 0) return;
  const int limbs = static_cast<int>(bits / 32);
  const unsigned rest = bits % 32;
  const int old_size = size_;
  grow_to(size_ + limbs + 1);
  // Runs from the top limb down so that no limb is overwritten before it is read. A shift by 40
  // moves limbs up one place and splits each by 8 bits.
  for (int i = old_size - 1; i >= 0; --i) {
    const std::uint64_t wide = std::uint64_t{limbs_[i]} << rest;
    limbs_[i + limbs + 1] |= static_cast<std::uint32_t>(wide >> 32);
    limbs_[i + limbs] = static_cast<std::uint32_t>(wide);
  }
  for (int i = 0; i < limbs; ++i) limbs_[i] = 0;
  trim();
}

void Bignum::add(const Bignum& other) {
  grow_to((other.size_ > size_ ? other.size_ : size_) + 1);
  std::uint64_t carry = 0;
  for (int i = 0; i < size_; ++i) {
    const std::uint64_t sum = std::uint64_t{limbs_[i]} + (i < other.size_ ? other.limbs_[i] : 0) + carry;
    limbs_[i] = static_cast<std::uint32_t>(sum);
    carry = sum >> 32;
  }
  trim();
}

void Bignum::subtract(const Bignum& other) {
  std::int64_t borrow = 0;
  for (int i = 0; i < size_; ++i) {
    std::int64_t difference = std::int64_t{limbs_[i]} - (i < other.size_ ? other.limbs_[i] : 0) - borrow;
    borrow = difference < 0 ? 1 : 0;
    // Brings the limb back into range; the next limb up pays through borrow.
    if (difference < 0) difference += std::int64_t{1} << 32;
    limbs_[i] = static_cast<std::uint32_t>(difference);
  }
  trim();
}

int compare(const Bignum& a, const Bignum& b) {
  if (a.size_ != b.size_) return a.size_ < b.size_ ? -1 : 1;
  for (int i = a.size_ - 1; i >= 0; --i) {
    if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
  }
  return 0;
}

int compare_sum(const Bignum& a, const Bignum& b, const Bignum& c) {
  Bignum sum = a;
  sum.add(b);
  return compare(sum, c);
}

}  // namespace quelt::core::json_detail
