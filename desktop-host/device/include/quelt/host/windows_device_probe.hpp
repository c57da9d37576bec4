#pragma once

// The Windows probe: the computer name from COMPUTERNAME and the Windows version from the
// output of "cmd /C ver", run without a console window. It is built over an injected process
// runner and environment so that its rules are tested here with canned outputs.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <quelt/host/device_info.hpp>
#include <quelt/host/environment.hpp>

namespace quelt::host {

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // Runs the program with empty standard input and waits for its end; its standard output,
  // or none when it could not be started or waited for. Exit status and standard error are
  // not looked at.
  virtual std::optional<std::string> standard_output(std::string_view program,
                                                     std::span<const std::string_view> arguments) = 0;
};

struct WindowsVersion {
  std::optional<std::string> build_text;  // "10.0.19045.3930"
  std::optional<std::string> os_version;  // "10" or "11"
};

// The version text after the first "Version " with trailing spaces, CR, LF and "]" removed,
// and "11" from build 22000 on (the third dotted piece), else "10". Invalid UTF-8 is read
// with replacement characters first.
WindowsVersion windows_version_from_ver_output(std::string_view output);

DeviceInfo collect_windows_device_info(ProcessRunner& runner, const Environment& environment);

}  // namespace quelt::host
