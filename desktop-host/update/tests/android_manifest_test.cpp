/*
 * Runs one table of manifest bodies through parse_android_manifest and compares either the record
 * read or the exact error message. The table covers the object and array forms, the edges of the
 * 64-bit size, wrong types, missing and repeated keys, and text after the value.
 */
#include <quelt/host/android_manifest.hpp>

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace quelt::host {
namespace {

struct Case {
  std::string body;
  std::string_view error;  // the message alone; empty: reads as `expected`
  AndroidManifest expected{};
};

// `size` is pasted in as raw JSON, so a case can pass 1.5, null or a quoted string.
std::string with_size(std::string_view size) {
  return R"({"versionName":"1.2.3","url":"https://x/app.apk","sha256":"ab","size":)" + std::string(size) + "}";
}

// Unknown keys are skipped and the order of keys is free, while the array form goes by position.
// 18446744073709551615 is the largest size that fits; one more is read as a floating point number
// and refused as such. Keys match by exact case, so "versionname" leaves `versionName` missing.
TEST(AndroidManifest, ReadsTheManifestBody) {
  const AndroidManifest manifest{"1.2.3", "https://x/app.apk", "ab", 1024};
  const std::vector<Case> cases = {
      {with_size("1024"), "", manifest},
      {R"({"size":1024,"sha256":"ab","url":"https://x/app.apk","versionName":"1.2.3","notes":{"ru":["x"]}})", "",
       manifest},
      {R"(["1.2.3","https://x/app.apk","ab",1024])", "", manifest},
      {with_size("0"), "", {"1.2.3", "https://x/app.apk", "ab", 0}},
      {with_size("18446744073709551615"), "", {"1.2.3", "https://x/app.apk", "ab", UINT64_MAX}},
      {with_size("-1"), "invalid value: integer `-1`, expected u64"},
      {with_size("1.5"), "invalid type: floating point `1.5`, expected u64"},
      {with_size("1e3"), "invalid type: floating point `1000.0`, expected u64"},
      {with_size("18446744073709551616"), "invalid type: floating point `1.8446744073709552e19`, expected u64"},
      {with_size(R"("1024")"), R"(invalid type: string "1024", expected u64)"},
      {with_size("null"), "invalid type: null, expected u64"},
      {R"({"versionName":"1","sha256":"ab"})", "missing field `url`"},
      {R"({"versionname":"1","url":"u","sha256":"ab","size":1})", "missing field `versionName`"},
      {R"({"versionName":1,"url":"u","sha256":"ab","size":1})", "invalid type: integer `1`, expected a string"},
      {R"({"versionName":"1","versionName":"1"})", "duplicate field `versionName`"},
      {R"(["1.2.3","https://x/app.apk","ab"])", "invalid length 3, expected struct AndroidManifest with 4 elements"},
      {R"(["1.2.3","https://x/app.apk","ab",1,2])", "trailing characters"},
      {R"("1.2.3")", R"(invalid type: string "1.2.3", expected struct AndroidManifest)"},
      {with_size("1") + " 1", "trailing characters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    auto read = parse_android_manifest(c.body);
    // A body that reads counts as an empty message, so this one comparison also catches an
    // unexpected success or failure.
    EXPECT_EQ(read ? std::string() : read.error().message, c.error);
    if (read && c.error.empty()) {
      EXPECT_EQ(*read, c.expected);
    }
  }
}

}  // namespace
}  // namespace quelt::host
