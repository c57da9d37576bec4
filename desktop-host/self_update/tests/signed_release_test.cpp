/*
 * Runs two tables of cases through the update checks: the trusted comment is read into a version
 * and a target, and such a pair is compared with the offered version, this build's target and the
 * running version. The second table builds its SignedRelease values directly, so it does not
 * depend on the reading step. Error texts are compared whole, so a change of wording fails here
 * too.
 */
#include <quelt/host/signed_release.hpp>

#include <gtest/gtest.h>

namespace quelt::host {
namespace {

constexpr std::string_view unnamed = "the update's trusted comment does not name its version and target";

TEST(SignedRelease, ReadingTheTrustedComment) {
  struct Case {
    std::string_view comment;
    SignedRelease release;  // empty version: fails
  };
  // The rows fix the grammar: fields are parted by tabs or spaces, come in either order, and may
  // stand among other words or after a doubled tab. A name has to match from the start of its
  // field, so "myversion:0.3.0" gives no version. A second version or target fails even when the
  // first one is good.
  const std::vector<Case> cases = {
      {"timestamp:1700000000\tfile:quelt-desktop\tversion:0.3.0\ttarget:linux-x86_64", {"0.3.0", "linux-x86_64"}},
      {"target:linux-aarch64 version:1.0.0-rc1", {"1.0.0-rc1", "linux-aarch64"}},
      {"version:0.3.0\t\ttarget:linux-x86_64 hashed", {"0.3.0", "linux-x86_64"}},
      {"", {}},
      {"timestamp:1700000000\tfile:quelt-desktop", {}},
      {"version:0.3.0", {}},
      {"target:linux-x86_64", {}},
      {"version:\ttarget:linux-x86_64", {}},
      {"version:0.3.0 target:linux-x86_64 version:0.1.0", {}},
      {"version:0.3.0 target:linux-x86_64 target:linux-aarch64", {}},
      {"release 0.3.0 for linux-x86_64", {}},
      {"myversion:0.3.0 target:linux-x86_64", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment);
    auto release = read_signed_release(c.comment);
    if (c.release.version.empty()) {
      ASSERT_FALSE(release);
      EXPECT_EQ(release.error(), unnamed);
    } else {
      ASSERT_TRUE(release) << release.error();
      EXPECT_EQ(*release, c.release);
    }
  }
}

TEST(SignedRelease, OnlyTheOfferedNewerReleaseForThisBuild) {
  struct Case {
    SignedRelease release;
    std::string_view offered, target, running, error;  // empty error: accepted
  };
  // Versions compare by number, not as text: "10.0.0" is newer than "9.9.9" although it sorts
  // before it. The offered text has to match byte for byte, so a leading space is enough for a
  // refusal. The row signed 0.1.0 breaks two rules, and the mismatch with the offer is the one
  // reported.
  const std::vector<Case> cases = {
      {{"0.3.0", "linux-x86_64"}, "0.3.0", "linux-x86_64", "0.2.0", ""},
      {{"10.0.0", "linux-x86_64"}, "10.0.0", "linux-x86_64", "9.9.9", ""},
      {{"0.1.0", "linux-x86_64"}, "9.9.9", "linux-x86_64", "0.2.0", "the update is signed as version 0.1.0, not 9.9.9"},
      {{"0.3.0", "linux-x86_64"}, " 0.3.0", "linux-x86_64", "0.2.0", "the update is signed as version 0.3.0, not  0.3.0"},
      {{"0.3.0", "linux-aarch64"}, "0.3.0", "linux-x86_64", "0.2.0",
       "the update is signed for linux-aarch64, not linux-x86_64"},
      {{"0.2.0", "linux-x86_64"}, "0.2.0", "linux-x86_64", "0.2.0", "the update's version 0.2.0 is not newer than 0.2.0"},
      {{"0.1.9", "linux-x86_64"}, "0.1.9", "linux-x86_64", "0.2.0", "the update's version 0.1.9 is not newer than 0.2.0"},
      {{"0.3", "linux-x86_64"}, "0.3", "linux-x86_64", "0.2.0", "the update's version 0.3 is not newer than 0.2.0"},
      {{"0.3.0", "linux-x86_64"}, "0.3.0", "linux-x86_64", "0.3.0.1", "the update's version 0.3.0 is not newer than 0.3.0.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.release.version + " offered as " + std::string(c.offered));
    auto checked = check_signed_release(c.release, c.offered, c.target, c.running);
    // An accepted release becomes an empty text, so one comparison covers both outcomes.
    EXPECT_EQ(checked ? std::string() : checked.error(), c.error);
  }
}

}  // namespace
}  // namespace quelt::host
