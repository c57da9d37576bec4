// The Linux probe: os-release lines, and the record made of what was found.

#include <gtest/gtest.h>

#include <quelt/host/linux_device_probe.hpp>

namespace quelt::host {
namespace {

// Each row is parsed on its own and both fields are compared. Rows that expect none for a field
// either lack its key or give it a value that can't be decoded; "VERSION_ID=" differs, as it
// yields an empty string.
TEST(OsRelease, NameAndVersionIdInTheirQuotingForms) {
  struct Case {
    std::string_view text;
    std::optional<std::string> name, version;
  };
  const Case cases[] = {
      {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n",
       "Debian GNU/Linux", "12"},
      {"NAME=Fedora\r\nVERSION_ID=40\r\n", "Fedora", "40"},
      {"NAME='Single quoted'\nVERSION_ID='1.2'", "Single quoted", "1.2"},
      {"NAME=\"Say \\\"hi\\\" \\\\ \\$x\"", "Say \"hi\" \\ $x", std::nullopt},
      {"# NAME=comment\nNAME=a\nNAME=b\n", "b", std::nullopt},  // the later assignment wins
      {"NAME=\"unterminated\nVERSION_ID=\"3\"", std::nullopt, "3"},
      {"NAME=x\nNAME=\"a\"b\"\nNAME=\\q\n", "x", std::nullopt},  // malformed lines are skipped
      {"", std::nullopt, std::nullopt},
      {"VERSION_ID=", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    OsRelease release = parse_os_release(c.text);
    EXPECT_EQ(release.name, c.name) << c.text;
    EXPECT_EQ(release.version_id, c.version) << c.text;
  }
}

TEST(LinuxDeviceInfo, KnownValuesOnlyAndPackageDeb) {
  std::string json;
  write_device_info(json, linux_device_info("desk", OsRelease{"Debian GNU/Linux", "12"}, "x86_64"));
  EXPECT_EQ(json, R"({"platform":"linux","device_name":"desk","os_name":"Debian GNU/Linux","os_version":"12",)"
                  R"("details":{"arch":"x86_64","package":"deb"}})");
  // write_device_info appends, so the first object has to go before the second is written.
  json.clear();
  // The empty texts, the byte that is never valid UTF-8 and the missing machine are all dropped,
  // while "package" stays because it does not depend on the findings.
  write_device_info(json, linux_device_info("", OsRelease{std::string("\xff"), ""}, std::nullopt));
  EXPECT_EQ(json,
            R"({"platform":"linux","device_name":null,"os_name":null,"os_version":null,"details":{"package":"deb"}})");
}

// Asks the real system, so the host name and architecture are checked only for presence; os_name
// and os_version go unchecked, as they depend on the machine's os-release file.
TEST(LinuxDeviceInfo, ThisMachine) {
  DeviceInfo device = collect_device_info();
  EXPECT_EQ(device.platform, "linux");
  EXPECT_TRUE(device.device_name.has_value());
  EXPECT_TRUE(device.details.contains("arch"));
  EXPECT_EQ(device.details.at("package"), "deb");
}

}  // namespace
}  // namespace quelt::host
