/*
 * Pins down the exact answers of the update helpers: reading and ordering three-part versions,
 * cutting off leading digits, writing bytes as hex and a record as JSON, and choosing the manifest
 * URL. The version tests walk tables of input and expected result and print the input on a
 * mismatch. The URL test hands the helper its variables in a map.
 */
#include <quelt/host/hex_digest.hpp>
#include <quelt/host/package_version.hpp>
#include <quelt/host/update_manifest_url.hpp>
#include <quelt/host/update_records.hpp>

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace quelt::host {
namespace {

TEST(PackageVersion, ReadsThreeParts) {
  // The last part keeps only its leading digits, so "3-beta" reads as 3 but "+3" fails, while the
  // first two parts may carry one plus sign. A dot inside a suffix still splits: "1.2.3-beta.1"
  // has four parts. Parts stop at 4294967295, the 32-bit maximum, but leading zeros never
  // overflow.
  const std::vector<std::pair<std::string_view, std::optional<VersionTriple>>> cases = {
      {"1.2.0", VersionTriple{1, 2, 0}},
      {"1.2", std::nullopt},
      {"1.2.3-beta", VersionTriple{1, 2, 3}},
      {"1.2.3-beta.1", std::nullopt},
      {"1.2.3+build", VersionTriple{1, 2, 3}},
      {"1.2.3.", std::nullopt},
      {"v1.2.3", std::nullopt},
      {"1.2.x", std::nullopt},
      {"+1.+2.3", VersionTriple{1, 2, 3}},
      {"1.2.+3", std::nullopt},
      {"01.002.0003", VersionTriple{1, 2, 3}},
      {"4294967295.4294967295.4294967295rc", VersionTriple{4294967295u, 4294967295u, 4294967295u}},
      {"4294967296.0.0", std::nullopt},
      {"0.4294967296.0", std::nullopt},
      {"0.0.4294967296", std::nullopt},
      {"0.0.00000000000000000000001", VersionTriple{0, 0, 1}},
      {" \t0.3.0\n", VersionTriple{0, 3, 0}},
      {"\u00a00.3.0\u3000", VersionTriple{0, 3, 0}},
      {"0. 3.0", std::nullopt},
      {"-1.2.3", std::nullopt},
      {"++1.2.3", std::nullopt},
      {"+.2.3", std::nullopt},
      {"..", std::nullopt},
      {"", std::nullopt},
      {"1..3", std::nullopt},
      {"1.2.", std::nullopt},
      {"1.2.3.4", std::nullopt},
      {"١.2.3", std::nullopt},  // digits of other scripts do not count
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_version(text), expected) << text;
}

TEST(PackageVersion, ComparesAsNumbers) {
  // Compared as text, "0.10.0" would sort before "0.2.0".
  EXPECT_LT(*parse_version("0.2.0"), *parse_version("0.10.0"));
  EXPECT_LT(*parse_version("9.9.9"), *parse_version("10.0.0"));
  EXPECT_EQ(*parse_version("1.2.3-beta"), *parse_version("1.2.3"));
  EXPECT_LT(*parse_version("1.9.9"), *parse_version("2.0.0"));
}

TEST(PackageVersion, LeadingAsciiDigits) {
  const std::vector<std::pair<std::string_view, std::string_view>> cases = {
      {"", ""}, {"123", "123"}, {"3-beta", "3"}, {"+3", ""}, {"x1", ""}, {"007 ", "007"}};
  for (const auto& [text, digits] : cases) EXPECT_EQ(leading_ascii_digits(text), digits) << text;
}

TEST(HexDigest, TwoLowerCaseDigitsPerByte) {
  // The starting "x" must survive, which shows that digits are appended to what the string already
  // holds.
  std::string out = "x";
  const std::array<unsigned char, 3> bytes = {0x00, 0x0f, 0xff};
  hex_digest(bytes, out);
  EXPECT_EQ(out, "x000fff");
  std::string empty;
  hex_digest({}, empty);
  EXPECT_EQ(empty, "");
}

TEST(UpdateRecords, WrittenForms) {
  // The size is the largest 64-bit unsigned value, which a double could not hold exactly.
  EXPECT_EQ(update_info_to_json({" 0.3.0 ", "https://x/a.apk", "AB", 18446744073709551615u}),
            R"({"version":" 0.3.0 ","url":"https://x/a.apk","sha256":"AB","size":18446744073709551615})");
}

FixedEnvironment update_url(std::string value) {
  return FixedEnvironment(std::map<std::string, std::string, std::less<>>{{"QUELT_UPDATE_URL", std::move(value)}});
}

TEST(UpdateManifestUrl, TheVariableAsSetElseTheBuiltIn) {
  EXPECT_EQ(update_manifest_url(update_url(" http://x/m.json ")), " http://x/m.json ");
  EXPECT_EQ(update_manifest_url(update_url("")), "");
  const std::string builtin = update_manifest_url(FixedEnvironment());
  // The byte 0xff is never valid UTF-8; such a value falls back to the built-in URL, while an
  // empty one is kept.
  EXPECT_EQ(update_manifest_url(update_url("\xff")), builtin);
  EXPECT_TRUE(builtin.starts_with("https://")) << builtin;
  EXPECT_TRUE(builtin.ends_with("/android.json")) << builtin;
}

}  // namespace
}  // namespace quelt::host
