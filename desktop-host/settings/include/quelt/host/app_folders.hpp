#pragma once

// The application's per-user folders, named after its identifier under the desktop's base
// folders: configuration under $XDG_CONFIG_HOME (else ~/.config), data and local data both
// under $XDG_DATA_HOME (else ~/.local/share). Only absolute base folders count, as the base
// directory rules say; nothing is created here.

#include <filesystem>
#include <string>
#include <string_view>

#include <quelt/base/result.hpp>
#include <quelt/host/environment.hpp>

namespace quelt::host {

struct AppFolders {
  std::filesystem::path config_dir;      // the "server-url" setting
  std::filesystem::path data_dir;        // the per-user stores, the web views' website data
  std::filesystem::path local_data_dir;  // staging folders, downloaded packages
};

// Fails with "unknown path" when neither the XDG variable nor HOME gives an absolute folder.
core::Result<AppFolders, std::string> resolve_app_folders(std::string_view identifier, const Environment& environment);

// At start, before anything is written: every file and folder the program (and the web views'
// processes it starts) creates from now on is its user's alone, and the folders are created, or
// repaired, 0700. The first folder that cannot be made is the error's; the others are still tried.
core::Result<void, std::string> make_app_folders_private(const AppFolders& folders);

}  // namespace quelt::host
