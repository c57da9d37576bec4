/*
 * Checks both sides of a Result through a small parser, then a move-only value and the void form.
 */
#include <quelt/base/result.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace quelt::core {
namespace {

// Both returns convert implicitly: the wrapped string becomes the error, and '7' - '0' becomes the
// value 7.
Result<int, std::string> parse_digit(char c) {
  if (c < '0' || c > '9') return unexpected(std::string("not a digit"));
  return c - '0';
}

TEST(Result, HoldsValueOrError) {
  auto ok = parse_digit('7');
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, 7);
  auto bad = parse_digit('x');
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error(), "not a digit");
  EXPECT_EQ(bad.value_or(-1), -1);
}

TEST(Result, MovesOnlyValuesAndVoid) {
  Result<std::unique_ptr<int>, std::string> owned = std::make_unique<int>(5);
  // Dereferencing the moved Result picks the rvalue overload; a plain *owned would try to copy the
  // unique_ptr and not compile.
  std::unique_ptr<int> taken = *std::move(owned);
  EXPECT_EQ(*taken, 5);

  Result<void, std::string> done;
  EXPECT_TRUE(done);
  Result<void, std::string> failed = unexpected(std::string("boom"));
  EXPECT_FALSE(failed);
  EXPECT_EQ(failed.error(), "boom");
}

}  // namespace
}  // namespace quelt::core
