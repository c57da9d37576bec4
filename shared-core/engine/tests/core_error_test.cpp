/*
 * Checks that a CoreError's display text joins a prefix for its kind to its message, and that
 * Result holds such an error when no other error type is named.
 */
#include <quelt/engine/core_error.hpp>

#include <gtest/gtest.h>

#include <string>

namespace quelt::core {
namespace {

// An empty message still gets the whole prefix, with its colon and trailing space.
TEST(CoreError, DisplayTextIsTheKindsPrefixAndTheText) {
  struct Case {
    CoreError::Kind kind;
    const char* message;
    const char* text;
  };
  const Case cases[] = {
      {CoreError::Storage, "database is locked", "storage error: database is locked"},
      {CoreError::Transport, "error sending request", "transport error: error sending request"},
      {CoreError::Decode, "expected value at line 1 column 1", "decode error: expected value at line 1 column 1"},
      {CoreError::Transport, "", "transport error: "},
  };
  for (const Case& c : cases) {
    CoreError error(c.kind, c.message);
    EXPECT_EQ(error.text(), c.text);
    EXPECT_EQ(error.message(), c.message);
    EXPECT_EQ(error.kind(), c.kind);
  }
}

// A Result<void> made without arguments is a success, and two errors built separately are equal
// when kind and message match.
TEST(CoreError, ResultCarriesItByDefault) {
  Result<int> failed = fail(CoreError::Storage, "disk I/O error");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text(), "storage error: disk I/O error");

  Result<void> done;
  EXPECT_TRUE(done);
  Result<void> refused = fail(CoreError::Decode, "bad");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), CoreError(CoreError::Decode, "bad"));
}

}  // namespace
}  // namespace quelt::core
