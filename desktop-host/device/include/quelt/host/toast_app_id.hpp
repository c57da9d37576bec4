#pragma once

// The application id that desktop notifications are shown under: the configuration's
// identifier, except for a program run from a build tree's debug or release folder (whose
// notifications then go under the notification service's default identity).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quelt::host {

// None when the executable's path is unknown, has no folder, or its folder's text ends with
// the separator, "target", the separator and "debug" or "release" (case counts).
std::optional<std::string> toast_app_id(const std::optional<std::filesystem::path>& executable,
                                        std::string_view identifier);

// The running program's path, determined once; none when the system does not tell.
const std::optional<std::filesystem::path>& running_executable_path();

}  // namespace quelt::host
