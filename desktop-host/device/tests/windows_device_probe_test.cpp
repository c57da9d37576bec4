// The Windows probe over canned "ver" outputs and environments.

#include <gtest/gtest.h>

#include <quelt/host/windows_device_probe.hpp>
#include <vector>

namespace quelt::host {
namespace {

// Stands in for a real process runner: it starts nothing, notes each call as the program and its
// arguments joined by spaces, and returns the same output every time, where none plays a program
// that could not be started.
class CannedRunner final : public ProcessRunner {
 public:
  explicit CannedRunner(std::optional<std::string> output) : output_(std::move(output)) {}
  std::optional<std::string> standard_output(std::string_view program,
                                             std::span<const std::string_view> arguments) override {
    std::string call(program);
    for (std::string_view argument : arguments) call += " " + std::string(argument);
    calls.push_back(call);
    return output_;
  }
  std::vector<std::string> calls;

 private:
  std::optional<std::string> output_;
};

// The rows at 21999 and 22000 pin the border between "10" and "11", and those at 4294967295 and
// 4294967296 the 32-bit limit. Past that limit, or with a third piece that is missing, empty or
// not a number, the build text is still returned, without a version name.
TEST(WindowsVersion, FromTheOutputOfVer) {
  struct Case {
    std::string_view output;
    std::optional<std::string> build;
    std::optional<std::string> os;
  };
  const Case cases[] = {
      {"\r\nMicrosoft Windows [Version 10.0.19045.3930]\r\n", "10.0.19045.3930", "10"},
      {"Version 10.0.22000.1", "10.0.22000.1", "11"},
      {"Version 10.0.21999.1", "10.0.21999.1", "10"},
      {"Version 10.0", "10.0", std::nullopt},
      {"Version 10.0.+22631]", "10.0.+22631", "11"},
      {"Version 10..22000", "10..22000", "11"},              // an empty piece counts
      {"Version 10.0..22000", "10.0..22000", std::nullopt},  // so the third is empty here
      {"Version 10.0.4294967296.1", "10.0.4294967296.1", std::nullopt},
      {"Version 10.0.4294967295", "10.0.4294967295", "11"},
      {"[Version 10.0.19045.1\t]\r\n", "10.0.19045.1\t", "10"},  // a tab stops the removal
      {"Version  ]\r\n", std::nullopt, std::nullopt},
      {"Version ", std::nullopt, std::nullopt},
      {"version 10.0.19045", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"\xff\xfe Version 10.0.22631.1]", "10.0.22631.1", "11"},  // found past bytes that are not UTF-8
      {"Version 10.0.1\xff]", "10.0.1\xEF\xBF\xBD", std::nullopt},
  };
  for (const Case& c : cases) {
    WindowsVersion version = windows_version_from_ver_output(c.output);
    EXPECT_EQ(version.build_text, c.build) << c.output;
    EXPECT_EQ(version.os_version, c.os) << c.output;
  }
}

// Build 22631 is above the border of 22000, hence "11". Comparing the whole list of calls fails on
// a second run as well as on other arguments, and the unrelated variable X must leave no trace in
// the record. "os_build" lands between the other details because the map sorts its keys.
TEST(WindowsDeviceInfo, RunsVerOnceAndReadsTheComputerName) {
  CannedRunner runner("\r\nMicrosoft Windows [Version 10.0.22631.4037]\r\n");
  DeviceInfo device = collect_windows_device_info(runner, FixedEnvironment({{"COMPUTERNAME", "DESK-1"}, {"X", "y"}}));
  EXPECT_EQ(runner.calls, std::vector<std::string>{"cmd /C ver"});
  std::string json;
  write_device_info(json, device);
  EXPECT_EQ(json, R"({"platform":"windows","device_name":"DESK-1","os_name":"Windows","os_version":"11",)"
                  R"("details":{"arch":"x86_64","os_build":"10.0.22631.4037","package":"nsis"}})");
}

// The rows end in the same JSON: each leaves both the version and the computer name unknown, by a
// different cause, while the fixed values remain.
TEST(WindowsDeviceInfo, WhatCannotBeLearntStaysAbsent) {
  const std::pair<std::optional<std::string>, FixedEnvironment> cases[] = {
      {std::nullopt, FixedEnvironment()},                                         // cmd did not start
      {"no version here", FixedEnvironment({{"COMPUTERNAME", ""}, {"A", "b"}})},  // empty name
      {"", FixedEnvironment({{"COMPUTERNAME", "\xff"}, {"A", "b"}})},             // not UTF-8
  };
  for (const auto& [output, environment] : cases) {
    // A new runner for each row, as its output is set at construction.
    CannedRunner runner(output);
    std::string json;
    write_device_info(json, collect_windows_device_info(runner, environment));
    EXPECT_EQ(json, R"({"platform":"windows","device_name":null,"os_name":"Windows","os_version":null,)"
                    R"("details":{"arch":"x86_64","package":"nsis"}})");
  }
}

}  // namespace
}  // namespace quelt::host
