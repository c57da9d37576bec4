/*
 * Runs a table of manifest bodies through the reader for linux-x86_64 and compares the release
 * read, or the exact error text. Bodies that parse but lack something have their full error
 * compared, while for broken JSON only the prefix is.
 */
#include <quelt/host/release_manifest.hpp>

#include <gtest/gtest.h>

#include <vector>

namespace quelt::host {
namespace {

// The good cases show that unknown members, other platforms and the order of members do not
// matter. The failing ones show that a null or a number is treated like a missing text, and that a
// body or release that is not an object gives an error too.
TEST(ReleaseManifest, TheTargetsRelease) {
  const ReleaseManifest release{"0.3.0", "https://u/q", "c2ln"};
  struct Case {
    std::string body;
    std::string error;  // after "the release manifest cannot be read: "; empty: reads as `release`
  };
  const std::vector<Case> cases = {
      {R"({"version":"0.3.0","platforms":{"linux-x86_64":{"url":"https://u/q","signature":"c2ln"}}})", ""},
      {R"({"notes":"x","pub_date":"2026-01-01T00:00:00Z","version":"0.3.0","platforms":{"windows-x86_64":{},)"
       R"("linux-x86_64":{"signature":"c2ln","url":"https://u/q","size":1}}})",
       ""},
      {R"({"version":"0.3.0","platforms":{"windows-x86_64":{"url":"https://u/q","signature":"c2ln"}}})",
       "no release for linux-x86_64"},
      {R"({"version":"0.3.0"})", "no release for linux-x86_64"},
      {R"({"version":3,"platforms":{}})", R"(no text "version")"},
      {R"({"version":"0.3.0","platforms":{"linux-x86_64":{"url":"https://u/q"}}})", R"(no text "signature")"},
      {R"({"version":"0.3.0","platforms":{"linux-x86_64":{"url":null,"signature":"c2ln"}}})", R"(no text "url")"},
      {R"({"version":"0.3.0","platforms":{"linux-x86_64":"https://u/q"}})", R"(no text "url")"},
      {R"(["0.3.0"])", R"(no text "version")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    auto read = read_release_manifest(c.body, "linux-x86_64");
    if (c.error.empty()) {
      ASSERT_TRUE(read) << read.error();
      EXPECT_EQ(*read, release);
    } else {
      // An assertion, because the error text below can be read only from a failed result.
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error(), "the release manifest cannot be read: " + c.error);
    }
  }
  // The rest of this text comes from the JSON parser, so the test does not fix its wording.
  auto unreadable = read_release_manifest("{", "linux-x86_64");
  ASSERT_FALSE(unreadable);
  EXPECT_TRUE(unreadable.error().starts_with("the release manifest cannot be read: ")) << unreadable.error();
}

}  // namespace
}  // namespace quelt::host
